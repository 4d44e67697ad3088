#pragma once
// The flush of what a batch of flush jobs holds: the files the workers wrote,
// then the folders that list them.
//
// Each file is flushed on its own, so that the disk holds it whatever else
// the file system is busy with; the flushes run side by side, where the
// disk's cache is emptied for many of them at once. The folders come once
// their files are there (or taken out), side by side too: one commit of the
// file system's journal serves them all. One failure does not keep the others
// from the disk: each file and each folder that is not there is handed back.
//
// The flushes wait for the disk, not for a processor, on up to kThreads
// threads at once; where the system starts fewer helpers, those it started and
// the calling thread share them.

#include "ExportJob.h"

#include <cstddef>
#include <vector>

class SideBySideFlush {
public:
  // Files and folders waiting for the disk at once.
  static constexpr std::size_t kThreads = 8;
  // The kind of its helper threads, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kHelperThread = "flush helper";

  // One result for all of `batch`: what is on the disk, the files that are
  // not, and the first folder that failed.
  static ExportResult Flush(std::vector<ExportJob>& batch);
};
