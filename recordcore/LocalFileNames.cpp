/*
 * Turns texts that come from a device into local file names. A serial number is kept as it is when
 * it is short and plain; any other serial number becomes "device-" followed by a SHA-256 prefix. A
 * device path is cleaned, and when its UTF-8 form is too long for one name, it is cut and followed
 * by a hash of the whole path.
 */
#include "LocalFileNames.h"

#include "Path.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace LocalFileNames {

QString ForSerialNumber(const QString& serialNumber) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  if (plain.match(serialNumber).hasMatch()) return serialNumber;
  const QByteArray hash = QCryptographicHash::hash(serialNumber.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("device-") + QString::fromLatin1(hash.left(32));
}

QString ForDeviceFile(const QString& devicePath) {
  const QString clean = Path::CleanStringForFileName(devicePath);
  const QByteArray whole = devicePath.toUtf8();
  // The length test uses the raw path's UTF-8 bytes, not those of the cleaned name, and the hash
  // is taken from the raw path too.
  if (whole.size() <= Path::MaxNameBytes) return clean;
  // 64 bits of the hash: "~" and 16 hex digits.
  const QByteArray hash = QCryptographicHash::hash(whole, QCryptographicHash::Sha256).toHex().left(16);
  // The cut leaves 17 bytes for "~" and 16 hex digits, so the result fits in Path::MaxNameBytes.
  // The cut is made in UTF-8 bytes.
  return Path::CutToUtf8Bytes(clean, Path::MaxNameBytes - 17) + QLatin1Char('~') + QString::fromLatin1(hash);
}

} // namespace LocalFileNames
