#pragma once
// The threads of a copy that flush what its workers wrote, side by side: the
// disk's cache is emptied for many flushes at once, where one after the other
// each file would cost the disk a flush of its own.
//
// Each file's and folder's flush is a call of its own on the disk copied to
// (Flush): its own answer of the disk, also where many wait side by side, so
// a slow disk that answers one flush after the other is seen working. A file
// is closed in the same call (closing waits for the disk too); one whose
// flush failed is removed, as long as it still stands under its name
// (AtomicFile::FlushToDisk).
//
// The threads are started for the copy, not for its batches: the first with
// it, another only as more is ready to flush than the threads waiting take
// (up to kThreads), and each lives as long as the copy. Once the system
// refuses one, no more are asked for: those that run flush it all.
//
// The counts are its owner's (ExportWorkerPool), guarded by its lock.

#include "FlushQueue.h"

#include <DestinationDisk.h>
#include <cstddef>

class SideBySideFlush {
public:
  // Files and folders waiting for the disk at once.
  static constexpr std::size_t kThreads = 8;
  // The kind of the threads beside the first, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kHelperThread = "flush helper";

  // Flushes `item` on `disk` and tells how it went in `told` (what is on
  // the disk now, or the file or folder that is not); false, and nothing
  // told, when the copy had given up on the disk and asked nothing.
  static bool Flush(FlushQueue::Item& item, platform::DestinationDisk& disk, ExportResult& told);

  // A thread is to be started: one is asked for (Started tells how it went).
  void Starting() { ++_threads; }
  void Started(bool started);
  int Threads() const { return _threads; }
  // A thread waits for something to flush, or stops waiting.
  void Waiting(int by) { _waiting += by; }
  bool AnyWaiting() const { return _waiting > 0; }
  // Another thread is to be started, with more ready to flush and none waiting for it.
  bool WantsAnother() const;

private:
  int _threads = 0; // started or being started
  int _waiting = 0;
  bool _refused = false;
};
