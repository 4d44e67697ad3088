#include "ExportFlushes.h"

#include "AtomicFile.h"
#include "ExportFolders.h"
#include "ExportWorkerPool.h"

#include <cerrno>
#include <cstring>
#include <utility>

ExportFlushes::ExportFlushes(std::shared_ptr<ExportFolders> folders) : _folders(std::move(folders)) {}

void ExportFlushes::LogLine(const QString& line) const {
  if (Log) Log(line);
}

// `open`'s folder, with its errno; none (ETIMEDOUT) when the run gave up on
// the destination meanwhile.
FolderHandle ExportFlushes::Opened(const std::function<FolderHandle()>& open) const {
  if (!OnDisk) return open();
  const auto answer = std::make_shared<std::pair<FolderHandle, int>>();
  if (!OnDisk([answer, open] {
        answer->first = open();
        answer->second = errno;
      })) {
    errno = ETIMEDOUT;
    return {};
  }
  errno = answer->second;
  return std::move(answer->first);
}

// `open` tried again once the run let go of its files, where it failed for
// want of descriptors.
FolderHandle ExportFlushes::OpenWithDescriptor(const std::function<FolderHandle()>& open) const {
  FolderHandle folder = Opened(open);
  if (folder || AtomicFile::OutcomeOf(errno) != PhotoOutcome::TooManyFiles || !LetGoOfFiles) return folder;
  LetGoOfFiles();
  return Opened(open);
}

void ExportFlushes::Submit(ExportWorkerPool& pool, std::vector<FolderHandle> folders) {
  if (folders.empty()) return;
  ExportJob job;
  job.JobKind = ExportJob::Kind::Flush;
  job.FoldersToFlush = std::move(folders);
  pool.Submit(std::move(job));
}

void ExportFlushes::FlushFolder(ExportWorkerPool& pool, FolderHandle folder) {
  if (folder) Submit(pool, {std::move(folder)});
}

// The export folder was made new: its own entry reaches the disk with the
// folder that lists it, flushed at once beside the first photos, so that a
// power cut during the copy cannot take the folder with the photos flushed in it.
void ExportFlushes::FlushExportFolderEntry(ExportWorkerPool& pool) {
  const FolderHandle& destination = _folders->Destination();
  if (!destination) return;
  if (FolderHandle listing =
          OpenWithDescriptor([folders = _folders] { return folders->Destination().OpenParent(); }))
    FlushFolder(pool, std::move(listing));
  else
    LogLine(QStringLiteral("could not open the folder that holds %1: %2")
                .arg(destination.Item().NativePath(), QString::fromLocal8Bit(std::strerror(errno))));
}

void ExportFlushes::Written(const QString& folder) {
  _unflushed.insert(folder);
}

// A folder that is no longer in its place ends the run anyway; one that could
// not be opened again is told.
FolderHandle ExportFlushes::AlbumFolder(const QString& folder) const {
  FolderHandle album =
      OpenWithDescriptor([folders = _folders, folder] { return folders->AlbumFolder(folder); });
  if (!album && errno != ENOENT)
    LogLine(QStringLiteral("could not open %1 to flush it: %2")
                .arg(_folders->Destination().ItemOf(folder).NativePath(),
                     QString::fromLocal8Bit(std::strerror(errno))));
  return album;
}

void ExportFlushes::Leave(ExportWorkerPool& pool, const QString& folder) {
  if (_unflushed.remove(folder)) FlushFolder(pool, AlbumFolder(folder));
}

void ExportFlushes::TakenOut(ExportWorkerPool& pool, const QString& folder) {
  FlushFolder(pool, AlbumFolder(folder));
}

// In one flush: the disk is waited for once.
void ExportFlushes::FlushTheRest(ExportWorkerPool& pool) {
  std::vector<FolderHandle> folders;
  for (const QString& folder : std::exchange(_unflushed, {}))
    if (FolderHandle album = AlbumFolder(folder)) folders.push_back(std::move(album));
  if (const FolderHandle& destination = _folders->Destination()) folders.push_back(destination);
  Submit(pool, std::move(folders));
}

const std::vector<UnflushedFile>& ExportFlushes::Receive(const ExportResult& flush) {
  for (const QString& path : flush.Flushed) {
    ++_count;
    if (Flushed) Flushed(path);
  }
  return flush.NotFlushed;
}
