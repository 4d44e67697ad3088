/*
 * Turns frame texts "name%result codes%argument codes" into declaration lines: "ns.f%i4%b" gives
 * "Function ns.f( boolean ) as int32". ParseParams decodes a code string with a small state
 * machine, recording array and by-reference marks by word position and applying them after the
 * scan. CleanMangledFunction splits a frame, decodes both parts and acts on the marker characters
 * in the name. CleanFrames drops start-up and malformed frames.
 */
#include "StackCleaner.h"

#include "Cooperative.h"
#include "CppFrame.h"
#include "Exceptions.h"

#include <QRegularExpression>

namespace StackCleaner {
namespace {

// Code reads a type letter; the other states read what follows it: one size or dimension digit,
// or, for ObjectName, everything up to '>'.
enum class State { Code, SignedSize, UnsignedSize, ObjectName, FloatSize, ArrayDimensions };

// A non-digit counts as 0.
int DigitValue(QChar c) { return c.isDigit() ? c.digitValue() : 0; }

bool IsStartUpFrame(const QString& frame) {
  static const QStringList fixed{QStringLiteral("_NewAppInstance"), QStringLiteral("_Main"), QStringLiteral("% main")};
  // A runtime object's registration or run entry, such as "App._RuntimeRun", is also a start-up
  // frame.
  static const QRegularExpression runtimeEntry(
      QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*\\.(_RuntimeRegisterAppObject%%o<Application>|_RuntimeRun)$"));
  return fixed.contains(frame) || runtimeEntry.match(frame).hasMatch();
}

// Marks the word at `position`, when there is one: a mark recorded after the
// last word has nothing to mark.
void Mark(QStringList& words, qsizetype position, const QString& prefix, const QString& suffix) {
  if (position >= 0 && position < words.size()) words[position] = prefix + words[position] + suffix;
}

void MarkLast(QStringList& words, const QString& prefix) {
  if (!words.isEmpty()) words.last() = prefix + words.last();
}

} // namespace

QStringList ParseParams(const QString& codes) {
  QStringList words;
  QList<std::pair<qsizetype, int>> arrays;
  QList<qsizetype> byrefs;
  QString name;
  State state = State::Code;
  for (const QChar c : codes) {
    switch (state) {
    case State::Code:
      // '&' records the position of the next word, the one it applies to; unknown letters are
      // skipped.
      if (c == u'i') state = State::SignedSize;
      else if (c == u'u') state = State::UnsignedSize;
      else if (c == u'o') state = State::ObjectName;
      else if (c == u'f') state = State::FloatSize;
      else if (c == u'A') state = State::ArrayDimensions;
      else if (c == u'b') words << QStringLiteral("boolean");
      else if (c == u's') words << QStringLiteral("string");
      else if (c == u'c') words << QStringLiteral("color");
      else if (c == u'&') byrefs << words.size();
      break;
    case State::ObjectName:
      // '<' is skipped and '>' ends the name: "o<ns.Box[int]>" gives "ns.Box[int]".
      if (c == u'>') {
        words << name;
        name.clear();
        state = State::Code;
      } else if (c != u'<') {
        name += c;
      }
      break;
    case State::SignedSize:
    case State::UnsignedSize:
      // The digit is a byte count: "i4" gives "int32" and "u8" gives "uint64".
      words << (state == State::SignedSize ? QStringLiteral("int") : QStringLiteral("uint")) +
                   QString::number(8 * DigitValue(c));
      state = State::Code;
      break;
    case State::FloatSize:
      if (c == u'4') words << QStringLiteral("single");
      else if (c == u'8') words << QStringLiteral("double");
      state = State::Code;
      break;
    case State::ArrayDimensions:
      // Marks the word that follows with one comma fewer than its dimensions: "A1s" gives
      // "string()", and two dimensions give "(,)".
      arrays.append({words.size(), DigitValue(c)});
      state = State::Code;
      break;
    }
    platform::Yield();
  }
  // Marks are applied after the scan because their words come later. Arrays go first, so "&A1i4"
  // gives "byref int32()".
  for (const auto& [position, dimensions] : arrays) {
    Mark(words, position, {}, QLatin1Char('(') + QString(std::max(0, dimensions - 1), QLatin1Char(',')) + QLatin1Char(')'));
    platform::Yield();
  }
  for (const qsizetype position : byrefs) {
    Mark(words, position, QStringLiteral("byref "), {});
    platform::Yield();
  }
  return words;
}

QString CleanMangledFunction(const QString& frame) {
  if (IsStartUpFrame(frame)) return {};
  const QStringList parts = frame.split(QLatin1Char('%'));
  // A text with fewer than two '%' is not a frame text, so it is dropped.
  if (parts.size() < 3) return {};
  QString name = parts[0];
  const QStringList results = parts[1].isEmpty() ? QStringList() : ParseParams(parts[1]);
  const QString resultWord = results.isEmpty() ? QString() : results.last();
  QStringList args = ParseParams(parts[2]);

  if (!name.contains(QLatin1Char('$'))) {
    // A first argument equal to the name's first part is dropped: "Foo.bar" with "Foo, int32"
    // keeps only "int32".
    if (!args.isEmpty() && args.first() == name.section(QLatin1Char('.'), 0, 0)) args.removeFirst();
  } else {
    if (!args.isEmpty()) args.first() = QStringLiteral("extends ") + args.first();
    name.remove(QLatin1Char('$'));
  }
  // Each marker is removed from the name once it has acted: '=' and '*' prefix the last argument,
  // and '#' makes the kind Event.
  if (name.contains(QLatin1Char('='))) {
    MarkLast(args, QStringLiteral("assigns "));
    name.remove(QLatin1Char('='));
  }
  if (name.contains(QLatin1Char('*'))) {
    MarkLast(args, QStringLiteral("paramarray "));
    name.remove(QLatin1Char('*'));
  }
  QString kind = resultWord.isEmpty() ? QStringLiteral("Sub") : QStringLiteral("Function");
  if (name.contains(QLatin1Char('#'))) {
    kind = QStringLiteral("Event");
    name.remove(QLatin1Char('#'));
  }
  // No arguments give "()", and others give "( a, b )"; a result adds " as " and its word.
  QString text = kind + QLatin1Char(' ') + name +
                 (args.isEmpty() ? QStringLiteral("()") : QStringLiteral("( ") + args.join(QStringLiteral(", ")) + QStringLiteral(" )"));
  if (!resultWord.isEmpty()) text += QStringLiteral(" as ") + resultWord;
  return text;
}

QStringList CleanFrames(const QStringList& frames) {
  QStringList result;
  for (const QString& frame : frames) {
    const QString text = CleanMangledFunction(frame);
    if (!text.isEmpty()) result << text;
    platform::Yield();
  }
  return result;
}

QStringList CleanStack(const RuntimeException& error) { return CleanFrames(CppFrame::ProgramFrames(error.Stack)); }

QStringList CleanStack(const RuntimeException* error) {
  return CleanStack(*RequireObject(error, "StackCleaner: no exception"));
}

} // namespace StackCleaner
