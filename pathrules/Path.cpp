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

// The names the other system opens as devices in every folder: the part
// before the first dot decides, in any case.
bool DeviceName(const QString& name) {
  const QString stem = name.section(QLatin1Char('.'), 0, 0).toUpper();
  static const QStringList kDevices{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                    QStringLiteral("NUL")};
  if (kDevices.contains(stem)) return true;
  return stem.size() == 4 && (stem.startsWith(QLatin1String("COM")) || stem.startsWith(QLatin1String("LPT"))) &&
         stem.at(3) >= u'1' && stem.at(3) <= u'9';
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
  if (DeviceName(result)) {
    const qsizetype dot = result.indexOf(QLatin1Char('.'));
    result.insert(dot < 0 ? result.size() : dot, kReplacement);
  }
  return result;
}

bool CarriedBetweenSystems(const QString& fileSystemType) {
  static const QStringList kCarried{QStringLiteral("vfat"),  QStringLiteral("msdos"), QStringLiteral("exfat"),
                                    QStringLiteral("ntfs"),  QStringLiteral("ntfs3"), QStringLiteral("ntfs-3g"),
                                    QStringLiteral("fuseblk")};
  const QString type = fileSystemType.startsWith(QLatin1String("fuse.")) ? fileSystemType.mid(5) : fileSystemType;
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
