#include "Path.h"

#include "Cooperative.h"
#include "Exceptions.h"
#include "SpecialFolder.h"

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
