#pragma once
// A run's flushes: what it wrote reaches the disk itself, not only the
// system's cache, and nothing else is flushed. Each file goes to the disk as
// its worker puts it in place (ExportWorkerPool); an album folder, whose
// entries name those files, once the run leaves the album and at the end; the
// export folder at the end, and the folder that lists it (for the export
// folder's own entry) as the run begins. It counts what is on the disk and
// tells it, and hands back the files that are not.

#include "ExportJob.h"

#include <FolderHandle.h>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class ExportFolders;
class ExportWorkerPool;

class ExportFlushes {
public:
  explicit ExportFlushes(std::shared_ptr<ExportFolders> folders);

  // Told of each file and folder once it is on the disk.
  std::function<void(const QString& path)> Flushed;
  std::function<void(const QString& line)> Log;
  // Asked where a folder to flush could not be opened for want of descriptors:
  // the run lets go of the files it holds between photos, and the open is tried again.
  std::function<void()> LetGoOfFiles;
  // Makes `call` (which owns what it uses) and tells whether it answered: a
  // folder is opened for its flush on a thread of its own, waited for as long
  // as the run waits for its destination. Unset: made here.
  std::function<bool(std::function<void()> call)> OnDisk;

  // Each flush goes to `pool`'s flusher.
  // The folder that lists the export folder.
  void FlushExportFolderEntry(ExportWorkerPool& pool);
  // A photo's file was put into the album folder `folder`.
  void Written(const QString& folder);
  // The run has left the album folder `folder`.
  void Leave(ExportWorkerPool& pool, const QString& folder);
  // A file of the album folder `folder` was removed after its flush failed:
  // the folder goes to the disk again without it, whichever flush came first.
  void TakenOut(ExportWorkerPool& pool, const QString& folder);
  // The album folders written to and not flushed since, then the export folder.
  void FlushTheRest(ExportWorkerPool& pool);
  void FlushFolder(ExportWorkerPool& pool, FolderHandle folder);
  // Counts and tells what a flush's result says is on the disk; the files that are not.
  const std::vector<UnflushedFile>& Receive(const ExportResult& flush);

  std::int64_t Count() const { return _count; }
  // The run ends: it lets go of the folders last, where their close may wait.
  void LetGoOfFolders() { _folders = nullptr; }

private:
  static void Submit(ExportWorkerPool& pool, std::vector<FolderHandle> folders);
  FolderHandle AlbumFolder(const QString& folder) const;
  FolderHandle Opened(const std::function<FolderHandle()>& open) const;
  FolderHandle OpenWithDescriptor(const std::function<FolderHandle()>& open) const;
  void LogLine(const QString& line) const;

  std::shared_ptr<ExportFolders> _folders;
  QSet<QString> _unflushed; // album folders with entries not yet flushed
  std::int64_t _count = 0;
};
