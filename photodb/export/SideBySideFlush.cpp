/*
 * Flushes one queued file or folder per call and keeps the counts that decide whether another
 * flush thread is asked for. Flush writes each outcome into the caller's ExportResult. Started and
 * WantsAnother only read and change counts that their owner guards.
 */
#include "SideBySideFlush.h"

#include "AtomicFile.h"

#include <cerrno>

bool SideBySideFlush::Flush(FlushQueue::Item& item, platform::DestinationDisk& disk, ExportResult& told) {
  const platform::DestinationDisk::OwnCall call(disk);
  // When the copy has given up on the disk, the item is left as it was and nothing is told.
  if (call.Refused()) return false;
  int error = 0;
  if (!item.OfFile) {
    // The folder's item is taken before its handle is dropped below, because the report still
    // needs its path.
    const FolderItem folder = item.Folder.Item();
    // A failure that gives no error number is still a failure: EIO is filled in, so the folder is
    // listed as not flushed and not as flushed.
    if (!AtomicFile::FlushToDisk(item.Folder, error) && error == 0) error = EIO;
    item.Folder = {};
    if (error == 0)
      told.Flushed.push_back(folder.NativePath());
    else
      told.FoldersNotFlushed.push_back({folder, error});
    return true;
  }
  const WrittenFile& file = item.File;
  int removeError = 0;
  if (!AtomicFile::FlushToDisk(file, error, removeError) && error == 0) error = EIO;
  if (error == 0)
    told.Flushed.push_back(file.Path());
  else
    told.NotFlushed.push_back({file.Album(), file.Name(), file.Path(), file.Sequence(), error, removeError});
  // The file is let go only after its outcome is told. Move-assigning an empty WrittenFile closes
  // the descriptor it still held.
  item.File = {};
  return true;
}

void SideBySideFlush::Started(bool started) {
  // A refused start gives its count back and sets _refused, so WantsAnother stays false for the
  // rest of the copy.
  if (started) return;
  --_threads;
  _refused = true;
}

bool SideBySideFlush::WantsAnother() const {
  // With 3 threads, none waiting and no refusal, this is true. At kThreads (8) it is false. At 0
  // threads it is also false: the first thread is never asked for here.
  return !_refused && _waiting == 0 && _threads > 0 && _threads < static_cast<int>(kThreads);
}
