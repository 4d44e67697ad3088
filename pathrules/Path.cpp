#include "Path.h"

#include "Cooperative.h"
#include "Exceptions.h"
#include "SpecialFolder.h"

#include <QHash>
#include <algorithm>

namespace {

const QString kReplacement = QStringLiteral("_");

// "." and ".." name the folder itself or its parent, never a file of its own.
bool OnlyDots(const QString& text) {
  for (QChar c : text)
    if (c != QLatin1Char('.')) return false;
  return true;
}

// How many characters at the start of `name` the other system opens as a
// device in every folder, or 0: the part before the first dot decides, in
// any case and with the spaces at its end dropped ("nul.txt", "Con .jpg").
// The ports count from 0, and the superscript digits one, two and three are
// ports too.
qsizetype DeviceNameLength(const QString& name) {
  QString stem = name.section(QLatin1Char('.'), 0, 0);
  while (stem.endsWith(QLatin1Char(' ')))
    stem.chop(1);
  stem = stem.toUpper();
  static const QStringList kDevices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                    QStringLiteral("NUL")};
  if (kDevices.contains(stem)) return stem.size();
  const bool port =
      stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT")));
  const char16_t number = port ? stem.at(3).unicode() : 0;
  const bool numbered =
      (number >= u'0' && number <= u'9') || number == u'\u00B9' || number == u'\u00B2' || number == u'\u00B3';
  return port && numbered ? stem.size() : 0;
}

// The type of a FUSE file system that the kernel knows only as "fuse": its
// driver names itself before a '#' of the mount's source then.
QString SubtypeOf(const QString& source) {
  const qsizetype mark = source.indexOf(QLatin1Char('#'));
  return mark > 0 ? source.left(mark) : QString();
}

// Letters and signs whose plain form no decomposition gives, though any
// reader sees it at once.
QString PlainFormOf(char32_t code) {
  static const QHash<char32_t, const char*> kPlain{
      {U'\u00DF', "ss"}, {U'\u1E9E', "SS"}, {U'\u00E6', "ae"}, {U'\u00C6', "AE"}, {U'\u0153', "oe"},
      {U'\u0152', "OE"}, {U'\u00F8', "o"},  {U'\u00D8', "O"},  {U'\u0111', "d"},  {U'\u0110', "D"},
      {U'\u0142', "l"},  {U'\u0141', "L"},  {U'\u00FE', "th"}, {U'\u00DE', "TH"}, {U'\u00F0', "d"},
      {U'\u00D0', "D"},  {U'\u0131', "i"},  {U'\u0127', "h"},  {U'\u0126', "H"},  {U'\u0167', "t"},
      {U'\u0166', "T"},  {U'\u2018', "'"},  {U'\u2019', "'"},  {U'\u2013', "-"},  {U'\u2014', "-"}};
  if (const auto known = kPlain.constFind(code); known != kPlain.cend()) return QString::fromLatin1(*known);
  // The compatibility decomposition without its marks: the base letter of an
  // accented one, the digit of a superscript, the letters of a ligature. A
  // mark of its own (an accent after its letter, a variation selector) goes.
  QString plain;
  for (const QChar c : QString::fromUcs4(&code, 1).normalized(QString::NormalizationForm_KD)) {
    const QChar::Category category = c.category();
    if (category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining ||
        category == QChar::Mark_Enclosing)
      continue;
    if (c.unicode() < 0x20 || c.unicode() >= 0x7F) return kReplacement;
    plain += c;
  }
  return plain;
}

} // namespace

namespace Path {

QString CutToUtf8Bytes(const QString& text, int maxBytes) {
  qsizetype bytes = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    const bool pair = text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
    const char32_t code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
    const int width = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
    if (bytes + width > maxBytes) break;
    bytes += width;
    i += pair ? 2 : 1;
  }
  return text.left(i);
}

QStringList GetInvalidFileNameChars() {
  QStringList list{QStringLiteral("\""), QStringLiteral("<"), QStringLiteral(">"), QStringLiteral("|")};
  for (char16_t code = 0; code < 32; ++code)
    list << QString(QChar(code));
  list << QStringLiteral(":") << QStringLiteral("*") << QStringLiteral("?") << QStringLiteral("\\\\")
       << QStringLiteral("/") << QStringLiteral(":");
  return list;
}

QString CleanStringForFileName(const QString& text) {
  QString result = text;
  for (const QString& entry : GetInvalidFileNameChars()) {
    result.replace(entry, kReplacement);
    platform::Yield();
  }
  result = CutToUtf8Bytes(result.trimmed(), MaxNameBytes).trimmed();
  if (result.isEmpty()) return QStringLiteral("Unknown");
  if (OnlyDots(result)) return QString(result.size(), QLatin1Char('_'));
  return result;
}

QString CleanStringForStrictDisks(const QString& name) {
  QString refused;
  for (const QString& entry : GetInvalidFileNameChars())
    refused += entry;
  QString result = name;
  for (QChar& c : result)
    if (refused.contains(c)) c = kReplacement.front();
  for (qsizetype end = result.size(); end > 0 && (result[end - 1] == u'.' || result[end - 1] == u' ');)
    result[--end] = kReplacement.front();
  if (const qsizetype device = DeviceNameLength(result)) result.insert(device, kReplacement);
  return result;
}

QString CleanStringForPlainLetters(const QString& name) {
  QString plain;
  for (const char32_t code : name.toUcs4())
    plain += code < 0x80 ? QString(QChar(char16_t(code))) : PlainFormOf(code);
  // A sign's letters may take more room than the sign.
  return CleanStringForStrictDisks(CutToUtf8Bytes(plain, MaxNameBytes));
}

bool HoldsPlainLetters(const QString& name) {
  return std::any_of(name.cbegin(), name.cend(),
                     [](QChar c) { return c.unicode() < 0x80 && c.isLetterOrNumber(); });
}

bool CarriedBetweenSystems(const QString& fileSystemType, const QString& source) {
  static const QStringList kCarried{QStringLiteral("vfat"),    QStringLiteral("msdos"),
                                    QStringLiteral("exfat"),   QStringLiteral("ntfs"),
                                    QStringLiteral("ntfs3"),   QStringLiteral("ntfs-3g"),
                                    QStringLiteral("fuseblk"), QStringLiteral("fusefat")};
  QString type = fileSystemType;
  if (type == QLatin1String("fuse")) type = SubtypeOf(source);
  if (type.startsWith(QLatin1String("fuse."))) type = type.mid(5);
  return kCarried.contains(type);
}

FolderItem ReturnUniqueSnapwickFolder() {
  for (qint64 n = 1;; ++n) {
    const FolderItem pictures = SpecialFolder::Pictures();
    if (pictures.IsNil())
      throw NilObjectException(QStringLiteral("Path.ReturnUniqueSnapwickFolder: no Pictures folder"));
    const FolderItem candidate = pictures.Child(QStringLiteral("Snapwick ") + QString::number(n));
    // A dangling link still takes the name: the folder could not be made there.
    if (!candidate.EntryExists()) return candidate;
    platform::Yield();
  }
}

} // namespace Path
