#include "MadeFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// False, with errno set, where it stays.
bool RemoveIfEmpty(const QString& folder) {
  const QDir dir(folder);
  if (!dir.exists()) return errno = ENOENT, false;
  if (!dir.isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
    return errno = ENOTEMPTY, false;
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
    Note([&] { _made << missing[i]; });
    if (::mkdir(QFile::encodeName(missing[i]).constData(), 0777) == 0) {
      if (i == 0) Note([&] { _out = path; });
      continue;
    }
    const int error = errno;
    Note([&] { _made.removeLast(); }); // not made: another's, or not there
    if (error != EEXIST) return errno = error, false;
  }
  return QFileInfo(path).isDir() || (errno = ENOTDIR, false);
}

// What is made is noted under a lock of its own too: a disk that holds a
// folder's making holds the lock of the making, never a look at what is made.
void MadeFolders::Note(const std::function<void()>& change) {
  const std::lock_guard lock(_noted);
  change();
}

bool MadeFolders::Any() const {
  const std::lock_guard lock(_noted);
  return !_out.isEmpty();
}

QStringList MadeFolders::Made() const {
  const std::lock_guard lock(_noted);
  QStringList made;
  for (qsizetype i = _made.size() - 1; i >= 0; --i)
    made << _made[i];
  return made;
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

// A folder that holds anything is not asked to go: a disk may hold the
// removal of a full folder as long as any other call.
void MadeFolders::RemoveEmptyLocked() {
  // Its folders were all made by this run.
  if (!_out.isEmpty())
    for (const QString& name : QDir(_out).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot))
      RemoveIfEmpty(_out + QLatin1Char('/') + name);
  for (qsizetype i = _made.size() - 1; i >= 0; --i)
    if (!RemoveIfEmpty(_made[i]) && errno != ENOENT) return;
}
