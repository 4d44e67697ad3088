#include "SideBySideFlush.h"

#include "AtomicFile.h"

#include <ProcessorCores.h>
#include <ThreadStart.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

namespace {

// `flush(i)` for every i below `count`, on up to SideBySideFlush::kThreads
// threads at once, and one per core at most.
template <class Flush> void SideBySide(std::size_t count, Flush flush) {
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    for (std::size_t i; (i = next.fetch_add(1)) < count;)
      flush(i);
  };
  // Those that did start and this thread share the rest.
  const std::size_t threads = std::min<std::size_t>(
      {SideBySideFlush::kThreads, count, static_cast<std::size_t>(platform::ProcessorCores())});
  std::vector<std::thread> helpers =
      platform::StartThreads(SideBySideFlush::kHelperThread, threads > 0 ? threads - 1 : 0, work);
  work();
  for (std::thread& helper : helpers)
    helper.join();
}

} // namespace

ExportResult SideBySideFlush::Flush(std::vector<ExportJob>& batch) {
  std::vector<const WrittenFile*> files;
  std::vector<const FolderHandle*> folders;
  for (const ExportJob& job : batch) {
    for (const WrittenFile& file : job.FilesToFlush)
      files.push_back(&file);
    for (const FolderHandle& folder : job.FoldersToFlush)
      folders.push_back(&folder);
  }
  std::vector<int> errors(files.size() + folders.size(), 0);
  std::vector<int> removeErrors(files.size(), 0);
  SideBySide(files.size(), [&](std::size_t i) {
    if (!AtomicFile::FlushToDisk(*files[i], errors[i], removeErrors[i]) && errors[i] == 0) errors[i] = EIO;
  });
  SideBySide(folders.size(), [&](std::size_t f) {
    int& error = errors[files.size() + f];
    if (!AtomicFile::FlushToDisk(*folders[f], error) && error == 0) error = EIO;
  });
  ExportResult result = ResultOf(ExportJob::Kind::Flush, 0, PhotoOutcome::Written);
  for (std::size_t i = 0; i < errors.size(); ++i) {
    const WrittenFile* file = i < files.size() ? files[i] : nullptr;
    const FolderHandle* folder = file ? nullptr : folders[i - files.size()];
    const QString path = file ? file->Path() : folder->Item().NativePath();
    if (errors[i] == 0)
      result.Flushed.push_back(path);
    else if (file)
      result.NotFlushed.push_back(
          {file->Album(), file->Name(), path, file->Sequence(), errors[i], removeErrors[i]});
    else
      result.FoldersNotFlushed.push_back({folder->Item(), errors[i]});
  }
  return result;
}
