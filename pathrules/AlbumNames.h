#pragma once
// The names the album folders of one export may take on its disk. Each album
// asks for its cleaned title; a disk that refuses a name is asked the next
// form of it, and only then: the strict form (Path::CleanStringForStrictDisks),
// the plain letters (Path::CleanStringForPlainLetters), then a numbered name,
// "Album <number>". A disk made to be carried between systems gets the strict
// form from the start, and one spelling for titles that differ only in letter
// case: the other system takes them as one name, whether this disk does or not.
// Not shared: its owner guards it.

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

class AlbumNames {
public:
  // `asked`: the name each album of the export asks for, in album order.
  explicit AlbumNames(const QStringList& asked = {});

  // The names the disk is asked in turn for the album folder asked for as
  // `asked`, each only after it refused the one before; with `strictFirst`,
  // the strict form comes first. No name twice; the last is the numbered one.
  QStringList Ladder(const QString& asked, bool strictFirst);
  // The one spelling of `asked` among the names that differ from it only in
  // letter case: that of the first album that asks for one of them.
  QString Spelling(const QString& asked) const;
  // The form other systems compare names in: without letter case.
  static QString Folded(const QString& name) { return name.toCaseFolded(); }

private:
  QString Numbered(const QString& asked);
  void Reserve(const QString& asked);

  QHash<QString, QString> _spelling; // by the folded name: the first album's spelling
  QHash<QString, qsizetype> _number; // by the name asked: the number of its first album (from 1)
  qsizetype _next = 1;               // the number of an album the export did not name
  QSet<QString> _reserved;           // folded: every form but the numbered one of every name asked
};
