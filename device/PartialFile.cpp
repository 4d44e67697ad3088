/*
 * Writes a local file under a temporary name beside its target, and renames it onto the target on
 * Commit. Until then, QTemporaryFile removes the file when the object is dropped.
 */
#include "PartialFile.h"

#include <Exceptions.h>
#include <QFile>
#include <cerrno>
#include <cstdio>
#include <cstring>

PartialFile::PartialFile(const FolderItem& target)
    : _target(target), _file(target.NativePath() + QStringLiteral(".part-XXXXXX")) {
  if (!_file.open())
    throw IOException(QStringLiteral("Cannot create a file beside \"%1\": %2")
                          .arg(target.NativePath(), _file.errorString()),
                      _file.error());
}

bool PartialFile::Write(const char* data, qint64 size) {
  // A short write counts as a failure; ErrorString tells why.
  return _file.write(data, size) == size;
}

void PartialFile::Commit() {
  // Buffered bytes must reach the file before the rename, or the target could stand short.
  if (!_file.flush())
    throw IOException(
        QStringLiteral("Cannot write \"%1\": %2").arg(_target.NativePath(), _file.errorString()));
  // rename(2) replaces the target in one step; QFile::rename would refuse to.
  if (std::rename(QFile::encodeName(_file.fileName()).constData(),
                  QFile::encodeName(_target.NativePath()).constData()) != 0)
    throw IOException(QStringLiteral("Cannot name \"%1\": %2")
                          .arg(_target.NativePath(), QString::fromLocal8Bit(std::strerror(errno))),
                      errno);
  // Auto-removal is turned off only after the rename succeeds. If anything above throws, the
  // temporary file is still removed with the object.
  _file.setAutoRemove(false);
}
