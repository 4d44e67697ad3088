#pragma once
// What a failure on the export's disk means for the copy. Disks answer in
// their own ways: a FAT driver in user space answers a name it does not take
// with EPERM, and a full disk with EPERM too; a FAT folder whose entries are
// used up answers ENOSPC for a long name while it takes a short one; and
// some drivers report no sizes at all. So neither the error nor the figures
// alone tell a name the disk refuses from a disk that takes nothing more.
// The disk is asked instead: whether the export folder still stands, takes a
// new entry and takes bytes into a new file (a probe of a plain name, made
// and removed again; one the disk does not remove is not made again, and the
// end of the process tries once more: HiddenName). Only a disk that takes
// nothing ends the copy, told by
// what it is: what its answers to the probes say, and its figures where its
// driver reports them.

#include "ExportJob.h"

#include <FolderHandle.h>
#include <QString>
#include <cstdint>

namespace DiskError {

enum class State {
  TakesNames, // it takes a new name in the export folder, and bytes
  Full,       // no room for `bytesNeeded` (a block at least), or no file left to make
  ReadOnly,   // mounted read-only, or it takes no new name for another cause
  Gone,       // the export folder is no longer where it was made
};

// The export folder `destination` and its disk now.
State StateOf(const FolderHandle& destination, std::int64_t bytesNeeded = 0);

// How a failure with `error` in `destination` counts for the export: what
// the error says where it says it of the disk whatever the disk is (it is
// read-only, the process is short of descriptors or memory, a stop); else
// what the disk is now, a failure of this one photo where the disk takes
// other names. `bytesNeeded`: what the failed write was to put there.
PhotoOutcome OutcomeOf(const FolderHandle& destination, int error, std::int64_t bytesNeeded = 0);

// How a failure with `error`, told as `why`, counts (OutcomeOf), and its why
// saying what the disk is where the error's own words do not (a full disk
// whose driver answered EPERM).
struct Judged {
  PhotoOutcome Outcome = PhotoOutcome::WriteFailed;
  QString Why;
};
Judged Judge(const FolderHandle& destination, int error, const QString& why, std::int64_t bytesNeeded = 0);

// True when `error`, from making or linking a name in `destination` (or a
// folder in it) for a photo whose bytes the disk took, is the disk refusing
// that name: any error that is not about the entry that stands there or the
// process, as long as the export folder still takes a new name. One probe.
bool RefusesName(const FolderHandle& destination, int error);
// True when `error`, from making or linking a name in `destination`, may be
// the disk refusing that name: it is not about the entry that stands there
// or the process, and the export folder still stands (a disk may answer a
// name it does not take with ENOENT). Asks the disk nothing new.
bool MayRefuseName(const FolderHandle& destination, int error);

// Why the folder `folder` could not be made, with `error`: "the disk is
// full" where its disk takes nothing more for want of room, whatever error
// its driver answered; else the error's own words.
QString WhyNotMade(const FolderItem& folder, int error);

} // namespace DiskError
