#pragma once
// What a failure on the export's disk means for the copy. Disks answer in
// their own ways: a FAT driver in user space answers a name it does not take
// with EPERM, and a full disk with EPERM too; so the error alone does not
// tell a name the disk refuses from a disk that takes nothing more. The disk
// is asked instead: what its file system tells of it (full, read-only), and
// whether the export folder still stands and takes a new name. Only a disk
// that takes nothing ends the copy, told by what it is.

#include "ExportJob.h"

#include <FolderHandle.h>
#include <cstdint>

namespace DiskError {

enum class State {
  TakesNames, // it takes a new name in the export folder
  Full,       // no room for `bytesNeeded` (a block at least), or no file left to make
  ReadOnly,   // mounted read-only, or it takes no new name for another cause
  Gone,       // the export folder is no longer where it was made
};

// The export folder `destination` and its disk now.
State StateOf(const FolderHandle& destination, std::int64_t bytesNeeded = 0);

// How a failure with `error` in `destination` counts for the export: what
// the error says where it says what the disk is (full, read-only, a process
// short of descriptors or memory, a stop); else what the disk is now, a
// failure of this one photo where the disk takes other names. `bytesNeeded`:
// what the failed write was to put there.
PhotoOutcome OutcomeOf(const FolderHandle& destination, int error, std::int64_t bytesNeeded = 0);

// True when `error`, from making or linking a name in `destination` (or a
// folder in it), is the disk refusing that name: any error that is not about
// the entry that stands there or the process, as long as the export folder
// still takes a new name.
bool RefusesName(const FolderHandle& destination, int error);

} // namespace DiskError
