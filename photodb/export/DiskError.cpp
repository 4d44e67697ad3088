#include "DiskError.h"

#include "AtomicFile.h"

#include <QByteArray>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace DiskError {
namespace {

// Errors that tell by themselves what went wrong, whatever the disk is.
bool TellsItself(int error) {
  switch (error) {
  case ENOSPC:
  case EDQUOT:
  case EROFS:
  case ECANCELED:
  case EMFILE:
  case ENFILE:
  case ENOMEM:
  // Through a held folder: the folder itself was removed.
  case ENOENT:
    return true;
  default:
    return false;
  }
}

// Errors about the entry that stands under a name, or about the process: never the name's own.
bool AboutTheEntryOrProcess(int error) {
  switch (error) {
  case EEXIST:
  case EISDIR:
  case ENOTDIR:
  case ENOTEMPTY:
  case EBUSY:
  case ELOOP:
  case EMFILE:
  case ENFILE:
  case ENOMEM:
  case ENOSPC:
  case EDQUOT:
  case EROFS:
  case ECANCELED:
    return true;
  default:
    return false;
  }
}

// Whether the folder takes a new entry now: a hidden folder of a plain name,
// of this process and this try alone, is made in it and removed again. 0 when
// it was, else the errno.
int TryNewName(const FolderHandle& folder) {
  static std::atomic<std::uint64_t> tries{0};
  const QByteArray name = ".snapwick-probe-" + QByteArray::number(::getpid()) + '-' + QByteArray::number(++tries);
  if (::mkdirat(folder.Descriptor(), name.constData(), 0700) != 0) return errno;
  ::unlinkat(folder.Descriptor(), name.constData(), AT_REMOVEDIR);
  return 0;
}

} // namespace

State StateOf(const FolderHandle& destination, std::int64_t bytesNeeded) {
  if (!destination || !destination.StillAt(destination.Item())) return State::Gone;
  struct statvfs facts {};
  if (::fstatvfs(destination.Descriptor(), &facts) == 0) {
    if (facts.f_flag & ST_RDONLY) return State::ReadOnly;
    const auto block = static_cast<std::int64_t>(std::max<unsigned long>(facts.f_frsize, 1));
    const auto available = static_cast<std::int64_t>(facts.f_bavail) * block;
    if (available < std::max(bytesNeeded, block) || (facts.f_files > 0 && facts.f_favail == 0))
      return State::Full;
  }
  switch (TryNewName(destination)) {
  case 0:
    return State::TakesNames;
  case ENOSPC:
  case EDQUOT:
    return State::Full;
  case ENOENT:
    return State::Gone;
  default:
    return State::ReadOnly;
  }
}

PhotoOutcome OutcomeOf(const FolderHandle& destination, int error, std::int64_t bytesNeeded) {
  if (TellsItself(error)) return AtomicFile::OutcomeOf(error);
  switch (StateOf(destination, bytesNeeded)) {
  case State::Full:
    return PhotoOutcome::DiskFull;
  case State::ReadOnly:
    return PhotoOutcome::ReadOnly;
  case State::Gone:
    return PhotoOutcome::FolderGone;
  case State::TakesNames:
    break;
  }
  return PhotoOutcome::WriteFailed;
}

bool RefusesName(const FolderHandle& destination, int error) {
  return error != 0 && !AboutTheEntryOrProcess(error) && StateOf(destination) == State::TakesNames;
}

} // namespace DiskError
