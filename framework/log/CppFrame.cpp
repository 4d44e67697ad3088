/*
 * Turns demangled C++ function names into frame texts and picks the program's own frames from a
 * captured stack. ProgramFrames keeps the frames that dladdr places in this code's loaded object,
 * filters them with IsProgramFunction and converts each one with ToFrameText. That conversion
 * strips qualifiers, splits off the parameter list, parts the head into result type and name,
 * simplifies the name and encodes each type through TypeCode.
 */
#include "CppFrame.h"

#include "Cooperative.h"

#include <QHash>
#include <QRegularExpression>
#include <dlfcn.h>

namespace CppFrame {
namespace {

// Angle brackets count as brackets, so template arguments nest like parentheses in every scan
// below.
bool IsOpen(QChar c) { return c == u'(' || c == u'<' || c == u'{' || c == u'['; }
bool IsClose(QChar c) { return c == u')' || c == u'>' || c == u'}' || c == u']'; }

// Splits at `separator` where no bracket is open.
QStringList SplitTopLevel(const QString& text, QChar separator) {
  QStringList parts;
  int depth = 0;
  qsizetype start = 0;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (IsOpen(text[i])) ++depth;
    else if (IsClose(text[i]) && depth > 0) --depth;
    else if (text[i] == separator && depth == 0) {
      // Splitting "a<b, c>, d" at ',' gives "a<b, c>" and " d"; the spaces stay, so callers trim
      // the parts.
      parts << text.mid(start, i - start);
      start = i + 1;
    }
  }
  parts << text.mid(start);
  return parts;
}

// Where the parameter list that closes `text` opens, or -1.
qsizetype ParameterListStart(const QString& text) {
  if (!text.endsWith(u')')) return -1;
  int depth = 0;
  for (qsizetype i = text.size() - 1; i >= 0; --i) {
    // Only parentheses are counted, from the end: in "f(g(int))" the '(' after g brings the depth
    // to 1 and the one after f brings it to 0, so 1 is returned.
    if (text[i] == u')') ++depth;
    else if (text[i] == u'(' && --depth == 0) return i;
  }
  return -1;
}

// Also drops the optimiser's clone marks ("f(int) [clone .cold]"): a clone
// is the same function to whoever reads the report.
QString StripQualifiers(QString text) {
  // Clone marks are removed first so that qualifiers in front of them come to the end: "f(int)
  // const [clone .cold]" becomes "f(int) const", then "f(int)".
  static const QRegularExpression clones(QStringLiteral("\\s*\\[clone [^\\]]*\\]"));
  static const QRegularExpression trailing(QStringLiteral("(\\s+(const|volatile|noexcept)|\\s*&&?)+$"));
  return text.remove(clones).remove(trailing).trimmed();
}

// Removes template arguments and parameter lists, and names lambdas, so that
// "a::b<int>(int)::{lambda(int)#1}::operator()" reads "a::b::lambda1".
QString SimpleName(const QString& qualified) {
  QString out;
  int depth = 0;
  QString lambdaText;
  for (qsizetype i = 0; i < qualified.size(); ++i) {
    const QChar c = qualified[i];
    // Right after a top-level "operator", any character other than '(' is the operator's symbol
    // (operator<, operator[]). It is copied, not taken as a bracket.
    const bool operatorSymbol = out.endsWith(QStringLiteral("operator")) && depth == 0 && c != u'(';
    if (!operatorSymbol && IsOpen(c) && !(c == u'(' && qualified.mid(i, 2) == QStringLiteral("()") && out.endsWith(QStringLiteral("operator")))) {
      // Text inside brackets goes to lambdaText and never to out; a new top-level '{' starts
      // lambdaText afresh.
      if (depth++ == 0 && c == u'{') lambdaText.clear();
    } else if (!operatorSymbol && IsClose(c) && depth > 0) {
      // Closing a top-level '{' names the scope: "{lambda(int)#1}" collects "lambdaint#1" and
      // gives "lambda1". Other braces give "unnamed" plus any number at the end.
      if (--depth == 0 && c == u'}') {
        static const QRegularExpression number(QStringLiteral("#(\\d+)$"));
        const auto m = number.match(lambdaText);
        out += (lambdaText.startsWith(QStringLiteral("lambda")) ? QStringLiteral("lambda") : QStringLiteral("unnamed")) +
               (m.hasMatch() ? m.captured(1) : QString());
      }
    } else if (depth == 0) {
      out += c;
    } else {
      lambdaText += c;
    }
  }
  out.remove(QRegularExpression(QStringLiteral("\\s+(const|volatile)\\b")));
  static const QRegularExpression callOperator(QStringLiteral("(lambda\\d*)::operator\\(\\)$"));
  out.replace(callOperator, QStringLiteral("\\1"));
  return out.trimmed();
}

// Names in frame texts use "." between parts; the renderer's marker characters
// ("%", "$", "=", "*", "#") and the angle brackets of object codes are spelled out.
QString FrameName(QString name) {
  // Each listed character becomes its word, and ']' and ')' vanish: "ns::operator[]" gives
  // "ns.operatorindex".
  static const QHash<QChar, QString> spelled{
      {u'%', "mod"}, {u'$', "dollar"}, {u'=', "eq"}, {u'*', "star"}, {u'#', "hash"}, {u'<', "lt"},
      {u'>', "gt"},  {u'!', "not"},    {u'+', "plus"}, {u'-', "minus"}, {u'/', "div"}, {u'&', "and"},
      {u'|', "or"},  {u'^', "xor"},    {u'[', "index"}, {u']', ""},   {u'(', "call"}, {u')', ""},
      {u',', "comma"}, {u' ', "_"}};
  name.replace(QStringLiteral("::"), QStringLiteral("."));
  QString out;
  for (const QChar c : name) out += spelled.contains(c) ? spelled.value(c) : QString(c);
  return out;
}

// Inner angle brackets become square ones and '%' becomes '_', so the code's own '<' and '>' and
// the frame's '%' separators stay unique: "ns::Box<int>" gives "o<ns.Box[int]>".
QString ObjectCode(QString type) {
  type.replace(QStringLiteral("::"), QStringLiteral("."));
  type.replace(u'<', u'[').replace(u'>', u']').replace(u'%', u'_');
  return QStringLiteral("o<") + type.simplified() + QLatin1Char('>');
}

const QHash<QString, QString>& BuiltIns() {
  // A letter gives the kind and a digit the byte size ("i4" is a 4-byte signed integer). void
  // codes as empty, which leaves a void result's part of the frame text empty.
  static const QHash<QString, QString> codes{
      {"bool", "b"}, {"char", "i1"}, {"signed char", "i1"}, {"unsigned char", "u1"}, {"short", "i2"},
      {"unsigned short", "u2"}, {"int", "i4"}, {"unsigned int", "u4"}, {"unsigned", "u4"}, {"long", "i8"},
      {"long long", "i8"}, {"unsigned long", "u8"}, {"unsigned long long", "u8"}, {"float", "f4"},
      {"double", "f8"}, {"void", ""}, {"QString", "s"}, {"std::string", "s"}, {"char const*", "s"},
      {"QColor", "c"}, {"QStringList", "A1s"}, {"QList<QString>", "A1s"}};
  return codes;
}

QString ValueTypeCode(const QString& type) {
  if (BuiltIns().contains(type)) return BuiltIns().value(type);
  if (type.startsWith(QStringLiteral("std::__cxx11::basic_string<char")) || type.startsWith(QStringLiteral("std::basic_string<char")))
    return QStringLiteral("s");
  // The allocator argument is dropped and the element type is coded in turn: "std::vector<int,
  // std::allocator<int> >" gives "A1i4".
  static const QRegularExpression list(QStringLiteral("^(QList|QVector|std::vector)<(.*?)(, std::allocator<.*>)?\\s*>$"));
  if (const auto m = list.match(type); m.hasMatch()) return QStringLiteral("A1") + TypeCode(m.captured(2));
  static const QRegularExpression pointer(QStringLiteral("^std::(shared_ptr|unique_ptr|weak_ptr)<(.*?)(, std::default_delete<.*>)?\\s*>$"));
  if (const auto m = pointer.match(type); m.hasMatch()) return ObjectCode(m.captured(2));
  return ObjectCode(type);
}

const QStringList& LibraryPrefixes() {
  static const QStringList prefixes{"std::", "__gnu_cxx::", "__cxxabiv1::", "boost::", "Qt", "QtPrivate::",
                                    "QMetaType", "QObject::", "QMetaObject::", "QTest::", "platform::detail::", "_"};
  return prefixes;
}

// The return type and the name of a function head: templates print their
// result in front of the name ("int ns::f<int>").
std::pair<QString, QString> SplitHead(const QString& head) {
  // Splitting only at top-level spaces keeps "std::map<int, int>" in one word. Words ending in
  // "operator" rejoin the name, so "Foo::operator bool" stays whole.
  QStringList words = SplitTopLevel(head, u' ');
  QString name = words.takeLast();
  while (!words.isEmpty() && words.last().endsWith(QStringLiteral("operator"))) name = words.takeLast() + u' ' + name;
  return {words.join(u' '), name};
}

} // namespace

QString TypeCode(const QString& type) {
  QString t = type.trimmed();
  bool byref = false;
  // An rvalue reference is coded as a value, and so is a const lvalue one: "QString const&" gives
  // "s", while "int&" gives "&i4".
  if (t.endsWith(QStringLiteral("&&"))) {
    t.chop(2);
  } else if (t.endsWith(u'&')) {
    t.chop(1);
    byref = !t.contains(QRegularExpression(QStringLiteral("\\bconst\\b")));
  }
  t = t.trimmed();
  if (t.endsWith(QStringLiteral(" const"))) t.chop(6);
  t.remove(QRegularExpression(QStringLiteral("^const\\s+|\\s+volatile\\b")));
  t = t.trimmed();
  QString code;
  // char pointers are strings; other pointers are objects that keep their '*': "Foo*" gives
  // "o<Foo*>".
  if (t == QStringLiteral("char const*") || t == QStringLiteral("char*")) code = QStringLiteral("s");
  else if (t.endsWith(u'*')) code = ObjectCode(t);
  else code = ValueTypeCode(t);
  return byref && !code.isEmpty() ? QLatin1Char('&') + code : code;
}

QString ToFrameText(const QString& demangled) {
  QString s = demangled.trimmed();
  // SimpleName drops bracketed text, so the anonymous namespace gets a plain word that survives as
  // a scope.
  s.replace(QStringLiteral("(anonymous namespace)"), QStringLiteral("anonymous"));
  s.remove(QStringLiteral("[abi:cxx11]"));
  if (s == QStringLiteral("main")) return QStringLiteral("% main");
  s = StripQualifiers(s);
  const qsizetype open = ParameterListStart(s);
  const QString head = open < 0 ? s : s.left(open);
  // For "f(int, char)" open is 1, and mid(2, 9) gives "int, char".
  const QString params = open < 0 ? QString() : s.mid(open + 1, s.size() - open - 2);
  const auto [returnType, qualified] = SplitHead(head.trimmed());
  QString argCodes;
  for (const QString& p : SplitTopLevel(params, u',')) {
    if (!p.trimmed().isEmpty()) argCodes += TypeCode(p);
    platform::Yield();
  }
  const QString resultCodes = returnType.isEmpty() ? QString() : TypeCode(returnType);
  // "int ns::f<int>(bool)" gives "ns.f%i4%b".
  return FrameName(SimpleName(qualified)) + u'%' + resultCodes + u'%' + argCodes;
}

bool IsProgramFunction(const QString& demangled) {
  QString s = StripQualifiers(demangled.trimmed());
  const qsizetype open = ParameterListStart(s);
  const QString qualified = SplitHead((open < 0 ? s : s.left(open)).trimmed()).second;
  if (qualified.isEmpty()) return false;
  for (const QString& prefix : LibraryPrefixes())
    if (qualified.startsWith(prefix)) return false;
  // Qt classes (Q followed by a capital) and moc's metacall and metacast functions count as
  // library code even when compiled into the program.
  static const QRegularExpression library(QStringLiteral("^Q[A-Z]|::qt_(static_)?metacall$|::qt_metacast$"));
  if (library.match(qualified).hasMatch()) return false;
  // The exception's constructors, where the stack was captured.
  static const QRegularExpression constructor(QStringLiteral("Exception::\\w*Exception$"));
  // "ns::FooException::FooException" matches this pattern.
  return !constructor.match(SimpleName(qualified)).hasMatch();
}

QStringList ProgramFrames(const boost::stacktrace::stacktrace& stack) {
  // The address of this static local tells dladdr which loaded object holds this code; if dladdr
  // cannot find it, no frames are returned.
  static const int anchor = 0;
  Dl_info self{};
  if (dladdr(&anchor, &self) == 0) return {};
  QStringList frames;
  for (const auto& frame : stack) {
    Dl_info info{};
    if (dladdr(frame.address(), &info) != 0 && info.dli_fbase == self.dli_fbase) {
      const QString name = QString::fromStdString(frame.name());
      if (IsProgramFunction(name)) frames << ToFrameText(name);
    }
    platform::Yield();
  }
  return frames;
}

} // namespace CppFrame
