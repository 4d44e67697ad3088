/*
 * Implements FolderItem over one cleaned path string, where an empty string means nil. Every
 * operation reaches the path through Path(), so a nil item throws NilObjectException before
 * touching the disk. Queries go through QFileInfo and QDir. Writes go through QSaveFile, which
 * replaces the destination only on commit. AbsolutePath asks Volumes whether the path lies on a
 * registered volume.
 */
#include "FolderItem.h"

#include "Exceptions.h"
#include "Volumes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// QDir::cleanPath folds "." and "..", and drops a trailing "/": "/a/b/../c/" becomes "/a/c".
// Equality therefore compares cleaned paths, and an empty argument stays nil.
FolderItem::FolderItem(const QString& nativePath) : _path(QDir::cleanPath(nativePath)) {}

const QString& FolderItem::Path() const {
  if (_path.isEmpty()) throw NilObjectException(QStringLiteral("FolderItem"));
  return _path;
}

QString FolderItem::NativePath() const {
  return Path();
}

QString FolderItem::AbsolutePath() const {
  // A volume's own folder is named without a look at it: the device behind it
  // may not answer. Only a path below it tells whether it is a folder.
  const QString mac = Volumes::MacPathOf(Path(), false);
  // An empty answer means no registered volume holds the path, so the local path stands.
  if (mac.isEmpty()) return _path;
  if (mac.endsWith(QLatin1Char(':'))) return mac;
  // Passing Directory() lets Volumes end a folder's notation with ":", as the header promises;
  // only here is the path looked at.
  return Volumes::MacPathOf(Path(), Directory());
}

QString FolderItem::Name() const {
  return QFileInfo(Path()).fileName();
}

FolderItem FolderItem::Child(const QString& name) const {
  if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
      name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
    throw IOException(QStringLiteral("Not a file name: \"%1\"").arg(name));
  return FolderItem(Path() + QLatin1Char('/') + name);
}

FolderItem FolderItem::Parent() const {
  const QString& p = Path();
  // QFileInfo would give "/" back as its own parent, so a caller climbing upward would never reach
  // nil.
  if (p == QLatin1String("/")) return {};
  return FolderItem(QFileInfo(p).path());
}

bool FolderItem::Exists() const {
  return QFileInfo::exists(Path());
}

bool FolderItem::EntryExists() const {
  struct stat info {};
  return ::lstat(QFile::encodeName(Path()).constData(), &info) == 0;
}

bool FolderItem::Directory() const {
  return QFileInfo(Path()).isDir();
}

std::int64_t FolderItem::Length() const {
  QFileInfo info(Path());
  return info.exists() && !info.isDir() ? info.size() : 0;
}

QStringList FolderItem::Children() const {
  return QDir(Path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                QDir::Name);
}

bool FolderItem::CreateAsFolder() const {
  if (Directory()) return true;
  return QDir().mkdir(Path());
}

bool FolderItem::CreateAsFolderPath() const {
  return QDir().mkpath(Path());
}

bool FolderItem::Delete() const {
  QFileInfo info(Path());
  // A link to a folder is removed as a link (QFile::remove), never rmdir'd through to its target.
  if (info.isDir() && !info.isSymLink()) return QDir().rmdir(_path);
  return QFile::remove(_path);
}

bool FolderItem::DeleteRecursive() const {
  QFileInfo info(Path());
  // A dangling link does not "exist" but still counts as a link, so it falls through and is
  // removed. Nothing at all there counts as done.
  if (!info.exists() && !info.isSymLink()) return true;
  if (info.isDir() && !info.isSymLink()) return QDir(_path).removeRecursively();
  return QFile::remove(_path);
}

bool FolderItem::CopyFileTo(const FolderItem& destination) const {
  QFile source(Path());
  if (!source.open(QIODevice::ReadOnly)) return false;
  QSaveFile target(destination.NativePath());
  if (!target.open(QIODevice::WriteOnly)) return false;
  // The size is taken once. A source that grows or shrinks during the copy ends with copied !=
  // expected, and nothing is committed.
  const std::int64_t expected = source.size();
  std::int64_t copied = 0;
  QByteArray chunk;
  while (!(chunk = source.read(1 << 20)).isEmpty()) {
    if (target.write(chunk) != chunk.size()) {
      target.cancelWriting();
      return false;
    }
    copied += chunk.size();
  }
  if (copied != expected || source.error() != QFileDevice::NoError) {
    target.cancelWriting();
    return false;
  }
  return target.commit();
}

bool FolderItem::Rename(const QString& newName) const {
  if (newName.isEmpty() || newName.contains(QLatin1Char('/')) || newName == QLatin1String(".") ||
      newName == QLatin1String(".."))
    return false;
  return QFile::rename(Path(), Parent().NativePath() + QLatin1Char('/') + newName);
}

bool FolderItem::MoveTo(const FolderItem& destination) const {
  return QFile::rename(Path(), destination.NativePath());
}

bool WriteFileAtomically(const FolderItem& destination, const QByteArray& data) {
  QSaveFile file(destination.NativePath());
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (file.write(data) != data.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}
