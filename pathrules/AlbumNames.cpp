#include "AlbumNames.h"

#include "Path.h"

// From the last album to the first: the first album's spelling and number stay.
AlbumNames::AlbumNames(const QStringList& asked) : _next(asked.size() + 1) {
  for (qsizetype i = asked.size() - 1; i >= 0; --i) {
    _spelling.insert(Folded(asked[i]), asked[i]);
    _number.insert(asked[i], i + 1);
    Reserve(asked[i]);
  }
}

void AlbumNames::Reserve(const QString& asked) {
  for (const QString& form :
       {asked, Path::CleanStringForStrictDisks(asked), Path::CleanStringForPlainLetters(asked)})
    _reserved.insert(Folded(form));
}

QString AlbumNames::Spelling(const QString& asked) const {
  return _spelling.value(Folded(asked), asked);
}

// "Album <n>", n the number of the first album that asks for `asked` (as the
// export page counts them, from 1), is no other album's: every other album
// has a number of its own, and a name another album could get from its
// title (any form of it, in any case) takes " (2)", " (3)"... after the
// number until it is none. A name never told beforehand gets a number after
// those of the export's albums.
QString AlbumNames::Numbered(const QString& asked) {
  auto number = _number.constFind(asked);
  if (number == _number.cend()) {
    Reserve(asked);
    number = _number.insert(asked, _next++);
  }
  const QString base = QStringLiteral("Album %1").arg(*number);
  QString name = base;
  for (int copy = 2; _reserved.contains(Folded(name)); ++copy)
    name = QStringLiteral("%1 (%2)").arg(base).arg(copy);
  return name;
}

// A plain form that keeps no letter of the title ("_" of a title in another
// script) is no name anyone would find the album under, and would put
// unrelated albums into one folder: the numbered name comes instead.
QStringList AlbumNames::Ladder(const QString& asked, bool strictFirst) {
  QStringList ladder;
  const auto add = [&ladder](const QString& name) {
    if (!ladder.contains(name)) ladder << name;
  };
  if (!strictFirst) add(asked);
  add(Path::CleanStringForStrictDisks(asked));
  if (const QString plain = Path::CleanStringForPlainLetters(asked); Path::HoldsPlainLetters(plain))
    add(plain);
  add(Numbered(asked));
  return ladder;
}
