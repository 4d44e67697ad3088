/*
 * Feeds the file to the digest in 4000-byte reads, calling platform::Yield after each, and returns
 * the hex of the result.
 */
#include "FileHash.h"

#include <Cooperative.h>
#include <Exceptions.h>
#include <QCryptographicHash>
#include <QFile>

namespace FileHash {

QString MD5(const FolderItem& file) {
  if (file.IsNil()) return {};
  QFile f(file.NativePath());
  if (!f.open(QIODevice::ReadOnly))
    throw NilObjectException(
        QStringLiteral("cannot open %1 for hashing: %2").arg(file.NativePath(), f.errorString()));
  QCryptographicHash digest(QCryptographicHash::Md5);
  while (!f.atEnd()) {
    const QByteArray chunk = f.read(4000);
    // An empty read with an error raises; one without an error ends the loop, so the hash covers
    // whatever was read.
    if (chunk.isEmpty() && f.error() != QFileDevice::NoError)
      throw IOException(
          QStringLiteral("cannot read %1 for hashing: %2").arg(file.NativePath(), f.errorString()));
    if (chunk.isEmpty()) break;
    digest.addData(chunk);
    platform::Yield();
  }
  return QString::fromLatin1(digest.result().toHex());
}

} // namespace FileHash
