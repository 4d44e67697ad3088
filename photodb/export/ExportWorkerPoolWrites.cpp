// The export worker pool's writes: a photo's file written beside the album
// folders, put in place, and handed to the flushes with its result.
#include "AtomicFile.h"
#include "DiskError.h"
#include "ExportFolders.h"
#include "ExportWorkerPool.h"

#include <ErrorWords.h>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

ExportResult Outcome(const ExportJob& job, PhotoOutcome outcome, QString why = {}) {
  return ResultOf(job.JobKind, job.Sequence, outcome, std::move(why));
}

// A failure of the disk with `error`, told as `why`: counted for what the disk is now.
ExportResult DiskFailure(const ExportJob& job, const FolderHandle& destination, int error, const QString& why,
                         std::int64_t bytesNeeded = 0) {
  DiskError::Judged judged = DiskError::Judge(destination, error, why, bytesNeeded);
  return Outcome(job, judged.Outcome, std::move(judged.Why));
}

} // namespace

// Written beside the album folders, in the `room` taken for it: a photo
// dropped never needs its own. Each step is a call of its own on the disk
// (AtomicFile), and the file lives inside one more that holds them all, so
// that its close, and the removal of the hidden name it stands under, wait
// for the disk on every way out. A run that stopped or gave up on the disk
// begins no new file: the photo is dropped as stopped.
void ExportWorkerPool::WriteFile(const ExportJob& job, Worker& worker, bool tell, std::int64_t room) {
  // An album the disk refused every name of takes no file more.
  if (const QString refused = job.Folders->WhyRefused(job.Album); !refused.isEmpty())
    return void(Finish(job, Outcome(job, PhotoOutcome::NameRefused, refused), tell, {room, {}, false}));
  const FolderHandle& destination = job.Folders->Destination();
  const InCall counted(*this);
  ExportResult failed = Outcome(job, PhotoOutcome::Cancelled);
  {
    const platform::DestinationDisk::OwnCall onDisk(*_options.Disk);
    if (onDisk.Refused() || !StillWanted())
      return void(Finish(job, std::move(failed), tell, {room, {}, false}));
    AtomicFile file(destination, job.FileName, destination.ItemOf(job.Album).Child(job.FileName),
                    _options.Disk.get());
    const auto stillWanted = [this] { return StillWanted(); };
    if (file.Write(worker.Encoder.Data(), worker.Encoder.Size(), stillWanted))
      return CommitAndFinish(job, file, room, tell);
    // A disk given up on meanwhile is asked nothing more, not even what the failure means.
    if (file.Error() != ECANCELED && !GaveUp())
      failed = DiskFailure(job, destination, file.Error(), file.ErrorString(), room);
  }
  Finish(job, std::move(failed), tell, {room, {}, false});
}

// A commit counts among the calls that change what the disk holds until it
// is known for good: one that comes back after the caller gave up on the disk
// goes again before it stops counting, so that a program that waits for those
// (DestinationDisk::AwaitChanges) ends with the files it told.
void ExportWorkerPool::CommitAndFinish(const ExportJob& job, AtomicFile& file, std::int64_t room, bool tell) {
  const platform::DestinationDisk::OwnCall onDisk(*_options.Disk, true);
  if (onDisk.Refused() || !BeginCommit())
    return void(Finish(job, Outcome(job, PhotoOutcome::Cancelled), tell, {room, {}, false}));
  WrittenFile written;
  ExportResult result = Commit(job, file, written);
  WrittenFile undo = Finish(job, std::move(result), tell, {room, std::move(written), true});
  if (undo.Descriptor() < 0) return;
  const QString album = undo.Album();
  Undo(undo);
  // So does its album folder, where the file was all it held.
  job.Folders->RemoveEmptyAlbumFolder(album);
}

// Only the very file written: whatever stands under its name since stays.
void ExportWorkerPool::Undo(WrittenFile& written) {
  struct stat ours {};
  struct stat there {};
  const QByteArray name = QFile::encodeName(written.Name());
  if (::fstat(written.Descriptor(), &ours) == 0 &&
      ::fstatat(written.Folder().Descriptor(), name.constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      ours.st_dev == there.st_dev && ours.st_ino == there.st_ino)
    ::unlinkat(written.Folder().Descriptor(), name.constData(), 0);
  written = {};
}

// The album's folder is made by its first photo; the export folder and the
// album folder must still stand where they were made. The file goes in under
// the name of its folder on the disk; a photo whose file this run put there
// already lands on it. A name the disk does not take fails the photo alone.
ExportResult ExportWorkerPool::Commit(const ExportJob& job, AtomicFile& file, WrittenFile& written) const {
  ExportFolders& folders = *job.Folders;
  const ExportFolders::AlbumPlace album = folders.MakeAlbumFolder(job.Album);
  // The disk answered after the caller gave up on it: an album folder made
  // for this photo alone goes again, as the file would.
  if (album.Folder && GaveUp()) {
    folders.RemoveEmptyAlbumFolder(album.Name);
    return Outcome(job, PhotoOutcome::Cancelled);
  }
  if (!album.Folder) {
    const QString why = folders.WhyNoAlbumFolder(job.Album, album);
    if (album.AllRefused()) return Outcome(job, PhotoOutcome::NameRefused, why);
    return DiskFailure(job, folders.Destination(), album.Error, why);
  }
  const QString name = job.FileNameIn(album.Name);
  ExportResult result = Outcome(job, PhotoOutcome::Written);
  result.Folder = album.Name;
  result.FileName = name;
  if (!folders.Files().Claim(album.Name, name)) return result;
  const bool placed = file.CommitInto(album.Folder, name);
  folders.Files().Placed(album.Name, name, placed);
  if (placed) {
    written = file.TakeWritten(album.Folder, album.Name, job.Sequence);
    return result;
  }
  if (folders.RefusesName(file.Error(), &album))
    return Outcome(job, PhotoOutcome::NameRefused,
                   QStringLiteral("the disk does not take the name %1: %2")
                       .arg(album.Folder.ItemOf(name).NativePath(), platform::ErrorWords(file.Error())));
  return DiskFailure(job, folders.Destination(), file.Error(), file.ErrorString());
}

bool ExportWorkerPool::BeginCommit() {
  std::lock_guard lock(_lock);
  if (_cancelled) return false;
  ++_committing;
  return true;
}

// The result goes in before the job stops counting as committing, so a caller
// that sees Committing() false finds every committed photo among the results;
// the file written goes to the flushes in the same step, so that no flush the
// caller asks for once it has the result can come first; a file not put in
// place gives back the room it took. A commit that comes back after the
// caller gave up on the disk is told as stopped, and its file is handed back
// to be undone. The caller is woken once no photo it handed out waits.
WrittenFile ExportWorkerPool::Finish(const ExportJob& job, ExportResult result, bool tell, Placed placed) {
  if (_options.Ended) _options.Ended(job.FileName);
  std::optional<Flusher> flushedBy;
  WrittenFile undo;
  {
    std::lock_guard lock(_lock);
    if (placed.Committing && GaveUp() && placed.File.Descriptor() >= 0) {
      undo = std::move(placed.File);
      result = Outcome(job, PhotoOutcome::Cancelled);
    }
    _results.push_back(std::move(result));
    --_pending;
    _pendingCost -= job.Cost;
    if (placed.Committing) --_committing;
    if (job.OverBudget) _overBudget = false;
    if (placed.Room && placed.File.Descriptor() >= 0 && !_stopping && !GaveUp())
      flushedBy = QueueFile(std::move(placed.File), *placed.Room);
    else if (placed.Room)
      _flush.Unreserve(*placed.Room);
    tell = tell && _queue.empty();
  }
  _budgetFreed.notify_all();
  _flush.TellRoomMade();
  if (flushedBy) HandOverFlushes(*flushedBy);
  if (tell) _resultsReady.Raise();
  return undo;
}

// The disk says: it alone decides what a give-up is.
bool ExportWorkerPool::GaveUp() const {
  return _options.Disk->GivenUp();
}

bool ExportWorkerPool::StillWanted() const {
  std::lock_guard lock(_lock);
  return !_cancelled;
}
