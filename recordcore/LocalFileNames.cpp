#include "LocalFileNames.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace LocalFileNames {

QString ForSerialNumber(const QString& serialNumber) {
  static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
  if (plain.match(serialNumber).hasMatch()) return serialNumber;
  const QByteArray hash = QCryptographicHash::hash(serialNumber.toUtf8(), QCryptographicHash::Sha256).toHex();
  return QStringLiteral("device-") + QString::fromLatin1(hash.left(32));
}

} // namespace LocalFileNames
