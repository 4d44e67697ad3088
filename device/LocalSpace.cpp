/*
 * Checks free space before a device file is copied locally, and turns each failure of such a copy
 * into an IOException with a message in plain words and sizes. Available asks statvfs about a
 * folder. Require compares a byte count against that, by path or by held folder, and lets the copy
 * go on when the space is unknown. FolderOf, Create and Commit each throw, with errno or the
 * NewFile's own error, when their step fails.
 */
#include "LocalSpace.h"

#include <Exceptions.h>
#include <NewFile.h>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <sys/statvfs.h>

namespace LocalSpace {

std::int64_t Available(const FolderItem& folder) {
  struct statvfs fs {};
  if (folder.IsNil() || ::statvfs(QFile::encodeName(folder.NativePath()).constData(), &fs) != 0) return -1;
  // f_bavail counts the blocks left to unprivileged users, in units of f_frsize. For example, 1000
  // blocks of 4096 bytes give 4096000.
  return static_cast<std::int64_t>(fs.f_bavail) * static_cast<std::int64_t>(fs.f_frsize);
}

namespace {

void RequireAvailable(std::int64_t available, const FolderItem& folder, std::uint64_t bytes,
                      const QString& what) {
  // A negative count means the space could not be learned, and the copy is let through rather than
  // refused. An exact fit also passes.
  if (available < 0 || bytes <= static_cast<std::uint64_t>(available)) return;
  throw IOException(
      QStringLiteral("Not enough free space to copy \"%1\": it needs %2, and the disk holding "
                     "\"%3\" has %4 free.")
          .arg(what, Size(bytes), folder.NativePath(), Size(static_cast<std::uint64_t>(available))),
      ENOSPC);
}

QString ErrorText(int error) {
  return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

void Require(const FolderItem& folder, std::uint64_t bytes, const QString& what) {
  RequireAvailable(Available(folder), folder, bytes, what);
}

void Require(const FolderHandle& folder, std::uint64_t bytes, const QString& what) {
  RequireAvailable(folder.AvailableBytes(), folder.Item(), bytes, what);
}

FolderHandle FolderOf(const FolderItem& file) {
  const FolderItem parent = file.Parent();
  FolderHandle folder = FolderHandle::Open(parent);
  // A nil parent is named "/" in the message.
  if (!folder)
    throw IOException(QStringLiteral("Cannot open the folder \"%1\": %2")
                          .arg(parent.IsNil() ? QStringLiteral("/") : parent.NativePath(), ErrorText(errno)),
                      errno);
  return folder;
}

void Create(NewFile& copy, const QString& what) {
  if (!copy.Create())
    throw IOException(QStringLiteral("Cannot make the copy of \"%1\": %2").arg(what, copy.ErrorString()),
                      copy.Error());
}

void Commit(NewFile& copy, const QString& what) {
  if (!copy.Commit())
    throw IOException(
        QStringLiteral("Cannot put the copy of \"%1\" in place: %2").arg(what, copy.ErrorString()),
        copy.Error());
}

QString Size(std::uint64_t bytes) {
  // Sizes use decimal units with one decimal place: 1500 gives "1.5 KB" and 12345678 gives "12.3
  // MB". Below 1000 the exact count is shown.
  if (bytes < 1000) return QStringLiteral("%1 bytes").arg(bytes);
  if (bytes < 1000 * 1000) return QStringLiteral("%1 KB").arg(bytes / 1e3, 0, 'f', 1);
  if (bytes < 1000ull * 1000 * 1000) return QStringLiteral("%1 MB").arg(bytes / 1e6, 0, 'f', 1);
  return QStringLiteral("%1 GB").arg(bytes / 1e9, 0, 'f', 1);
}

QString WriteFailure(const FolderItem& target, const QString& what, int error) {
  // A full disk or a used-up quota gets a message that names the copy's folder, in place of the
  // system's error text.
  if (error == ENOSPC || error == EDQUOT)
    return QStringLiteral("The disk holding \"%1\" is full: the copy of \"%2\" could not be completed.")
        .arg(target.Parent().NativePath(), what);
  return QStringLiteral("Cannot write the copy of \"%1\" to \"%2\": %3")
      .arg(what, target.NativePath(), ErrorText(error));
}

} // namespace LocalSpace
