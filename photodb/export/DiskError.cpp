#include "DiskError.h"

#include "AtomicFile.h"

#include <ErrorWords.h>
#include <HiddenName.h>
#include <QByteArray>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace DiskError {
namespace {

// The bytes a probe writes when nothing more is asked: one block of a disk
// whose driver tells no block size.
constexpr std::int64_t kBlock = 4096;

// What a file system or kernel without unnamed files answers.
bool NoUnnamedFiles(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// Errors that tell by themselves what went wrong, whatever the disk is.
bool TellsItself(int error) {
  switch (error) {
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
  case EISDIR:
  case ENOTDIR:
  case ENOTEMPTY:
  case EBUSY:
  case ELOOP:
  case EMFILE:
  case ENFILE:
  case ENOMEM:
  case EROFS:
  case ECANCELED:
    return true;
  default:
    return false;
  }
}

// A probe that fails for want of descriptors or memory tells nothing of the disk.
bool OfTheProcess(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

// What an answer to a probe says of the disk by itself, whatever its driver.
std::optional<State> ToldBy(int error) {
  switch (error) {
  case ENOSPC:
  case EDQUOT:
    return State::Full;
  case EROFS:
    return State::ReadOnly;
  case ENOENT:
    return State::Gone;
  default:
    return std::nullopt;
  }
}

// Probes the disk would not remove, by folder (its device and inode): their
// names are not made again. They stay known to the process, whose end tries
// once more (HiddenName::AbandonAll).
struct StuckProbes {
  std::mutex Lock;
  std::map<std::pair<dev_t, ino_t>, std::unique_ptr<HiddenName>> Folders, Files;

  static StuckProbes& Get() {
    static auto* const stuck = new StuckProbes();
    return *stuck;
  }
};

std::pair<dev_t, ino_t> IdentityOf(const FolderHandle& folder) {
  struct stat facts {};
  if (::fstat(folder.Descriptor(), &facts) != 0) return {0, 0};
  return {facts.st_dev, facts.st_ino};
}

// The probe that stands in `folder` for good, if any.
HiddenName* Stuck(bool folders, const FolderHandle& folder) {
  StuckProbes& stuck = StuckProbes::Get();
  const std::lock_guard lock(stuck.Lock);
  auto& kept = folders ? stuck.Folders : stuck.Files;
  const auto found = kept.find(IdentityOf(folder));
  return found == kept.end() ? nullptr : found->second.get();
}

// A probe that could not be removed stays in its folder's place.
void LetGo(bool folders, const FolderHandle& folder, std::unique_ptr<HiddenName> probe) {
  if (probe->Remove()) return;
  StuckProbes& stuck = StuckProbes::Get();
  const std::lock_guard lock(stuck.Lock);
  (folders ? stuck.Folders : stuck.Files).emplace(IdentityOf(folder), std::move(probe));
}

// Whether the folder takes a new entry: a folder made in it under a probe
// name and removed again. 0 when it did, else the errno. What a driver left
// of an entry it refused (a FAT driver in user space does, on a full disk)
// goes too. Where a probe could not be removed, the disk took a name of that
// form: no other is made.
int TryNewFolder(const FolderHandle& folder) {
  if (Stuck(true, folder)) return 0;
  auto probe = std::make_unique<HiddenName>();
  QByteArray tried;
  const auto make = [&](const QByteArray& name) {
    tried = name;
    return ::mkdirat(folder.Descriptor(), name.constData(), 0700);
  };
  if (!probe->Make(folder, HiddenName::Entry::Folder, "probe", "", make)) {
    const int error = errno;
    if (!tried.isEmpty()) ::unlinkat(folder.Descriptor(), tried.constData(), AT_REMOVEDIR);
    return error;
  }
  LetGo(true, folder, std::move(probe));
  return 0;
}

// What the folder answered a new file, and `bytes` written into it.
struct FileAnswer {
  int Made = 0;    // errno of its making, or 0
  int Written = 0; // errno of the write, or 0 (also when it was not made)
};

// `bytes` written at the start of `fd`; the errno of the write, or 0.
int WriteZeros(int fd, std::int64_t bytes) {
  static const std::array<char, 64 * 1024> kZeros{};
  for (std::int64_t left = bytes; left > 0;) {
    const ssize_t written =
        ::write(fd, kZeros.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, kZeros.size())));
    if (written < 0 && errno == EINTR) continue;
    // A write that takes nothing and reports nothing: no room.
    if (written <= 0) return written < 0 ? errno : ENOSPC;
    left -= written;
  }
  return 0;
}

// The file probe: a file without a name where the file system has them
// (nothing to remove), else one of a probe name, removed again; where one
// could not be removed, that one is written again instead of a new one.
FileAnswer TryNewFile(const FolderHandle& folder, std::int64_t bytes) {
  FileAnswer answer;
  int fd = folder.OpenUnnamedFile(Access::Private);
  const bool named = fd < 0 && NoUnnamedFiles(errno);
  std::unique_ptr<HiddenName> probe;
  QByteArray tried;
  if (named && Stuck(false, folder)) {
    tried = Stuck(false, folder)->Name();
    fd = ::openat(folder.Descriptor(), tried.constData(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
  } else if (named) {
    probe = std::make_unique<HiddenName>();
    const auto make = [&](const QByteArray& name) {
      tried = name;
      return fd = ::openat(folder.Descriptor(), name.constData(),
                           O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    };
    if (!probe->Make(folder, HiddenName::Entry::File, "probe", "", make) && !tried.isEmpty())
      ::unlinkat(folder.Descriptor(), tried.constData(), 0);
  }
  if (fd < 0) answer.Made = errno;
  if (fd >= 0) answer.Written = WriteZeros(fd, bytes);
  // A probe that stays takes no room.
  if (fd >= 0 && named) static_cast<void>(::ftruncate(fd, 0) == 0);
  if (fd >= 0) ::close(fd);
  if (probe && probe->Stands()) LetGo(false, folder, std::move(probe));
  return answer;
}

// No room for `bytes` by the figures of a driver that reports them: some
// report no sizes at all (0 blocks, 0 files), which tells nothing.
bool NoRoomByFigures(const struct statvfs& facts, std::int64_t bytes) {
  const auto available =
      static_cast<std::int64_t>(facts.f_bavail) * static_cast<std::int64_t>(facts.f_frsize);
  return (facts.f_blocks > 0 && available < bytes) || (facts.f_files > 0 && facts.f_favail == 0);
}

} // namespace

// The disk is asked first; its figures only tell what a driver that answers
// in words of its own (EPERM, EACCES, EIO) means by them.
State StateOf(const FolderHandle& destination, std::int64_t bytesNeeded) {
  if (!destination || !destination.StillAt(destination.Item())) return State::Gone;
  struct statvfs facts {};
  const bool figures = ::fstatvfs(destination.Descriptor(), &facts) == 0;
  if (figures && (facts.f_flag & ST_RDONLY)) return State::ReadOnly;
  const std::int64_t bytes =
      std::max(bytesNeeded, figures && facts.f_bsize > 0 ? static_cast<std::int64_t>(facts.f_bsize) : kBlock);
  const int entry = TryNewFolder(destination);
  if (const auto told = ToldBy(entry)) return *told;
  const FileAnswer file = TryNewFile(destination, bytes);
  for (const int error : {file.Made, file.Written})
    if (const auto told = ToldBy(error)) return *told;
  const bool takesEntries =
      (entry == 0 || OfTheProcess(entry)) && (file.Made == 0 || OfTheProcess(file.Made));
  if (takesEntries && file.Written == 0) return State::TakesNames;
  // A new file taken whose bytes are not has no room for them.
  if ((figures && NoRoomByFigures(facts, bytes)) || (file.Made == 0 && file.Written != 0)) return State::Full;
  return State::ReadOnly;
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

Judged Judge(const FolderHandle& destination, int error, const QString& why, std::int64_t bytesNeeded) {
  const PhotoOutcome outcome = OutcomeOf(destination, error, bytesNeeded);
  const bool saysFull = error == ENOSPC || error == EDQUOT;
  if (outcome == PhotoOutcome::DiskFull && !saysFull)
    return {outcome, why + QStringLiteral("; the disk is full")};
  if (outcome == PhotoOutcome::ReadOnly && !TellsItself(error) && error != EACCES && error != EPERM)
    return {outcome, why + QStringLiteral("; the disk takes nothing more")};
  return {outcome, why};
}

// The bytes of the photo whose name was refused are in a new file of the
// export folder by then (the file it is written in before it takes its
// name): only a new name is asked for, one probe.
bool MayRefuseName(const FolderHandle& destination, int error) {
  if (error == 0 || AboutTheEntryOrProcess(error)) return false;
  return destination && destination.StillAt(destination.Item());
}

bool RefusesName(const FolderHandle& destination, int error) {
  if (!MayRefuseName(destination, error)) return false;
  struct statvfs facts {};
  if (::fstatvfs(destination.Descriptor(), &facts) == 0 && (facts.f_flag & ST_RDONLY)) return false;
  return TryNewFolder(destination) == 0;
}

// The disk is asked in the nearest folder above that stands.
QString WhyNotMade(const FolderItem& folder, int error) {
  FolderItem above = folder.Parent();
  while (!above.IsNil() && !above.Directory())
    above = above.Parent();
  if (!AboutTheEntryOrProcess(error) && !above.IsNil() && StateOf(FolderHandle::Open(above)) == State::Full)
    return QStringLiteral("the disk is full");
  return platform::ErrorWords(error);
}

} // namespace DiskError
