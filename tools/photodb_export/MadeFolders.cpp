#include "MadeFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool Remove(const QString& folder) {
  return ::rmdir(QFile::encodeName(folder).constData()) == 0;
}

} // namespace

// Under the lock: a signal's removal waits until what is made is noted.
bool MadeFolders::Make(const QString& path) {
  QStringList missing; // the innermost first
  for (QDir folder(path); !folder.exists() && !folder.isRoot();
       folder.setPath(QFileInfo(folder.path()).path()))
    missing << folder.path();
  const std::lock_guard lock(_mutex);
  if (_closed) {
    errno = ECANCELED;
    return false;
  }
  for (qsizetype i = missing.size() - 1; i >= 0; --i) {
    _made << missing[i];
    if (::mkdir(QFile::encodeName(missing[i]).constData(), 0777) == 0) {
      if (i == 0) _out = path;
      continue;
    }
    _made.removeLast(); // not made: another's, or not there
    if (errno != EEXIST) return false;
  }
  return QFileInfo(path).isDir() || (errno = ENOTDIR, false);
}

bool MadeFolders::Any() const {
  const std::lock_guard lock(_mutex);
  return !_out.isEmpty();
}

void MadeFolders::RemoveEmpty() {
  const std::lock_guard lock(_mutex);
  RemoveEmptyLocked();
}

void MadeFolders::RemoveForGood() {
  const std::lock_guard lock(_mutex);
  _closed = true;
  RemoveEmptyLocked();
}

void MadeFolders::RemoveEmptyLocked() {
  // Its folders were all made by this run; one that holds anything fails to go and stays.
  if (!_out.isEmpty())
    for (const QString& name : QDir(_out).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
      Remove(_out + QLatin1Char('/') + name);
  for (qsizetype i = _made.size() - 1; i >= 0; --i)
    if (!Remove(_made[i]) && errno != ENOENT) return;
}
