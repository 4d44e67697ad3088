#pragma once
// A photo's file, which appears under its name only once all of it is on disk:
// the bytes go to a new file without a name (NewFile) made in the export
// folder, whose size is checked before it is linked into its album folder;
// whatever fails leaves no file behind, and a photo that is dropped never
// needed its album folder. Its write-back to the disk is started once it is
// written, and the export waits for it later, file by file (FlushToDisk) on the
// descriptor kept from the commit, so that a file's flush finds its bytes on
// their way already and never waits for anybody else's writes.
//
// On a disk copied to (DestinationDisk), each step is a call of its own: the
// file's making, each chunk of its bytes (about a megabyte: a disk that
// writes a megabyte a second answers every second) and the start of its
// write-back; a copy that gave up on the disk asks it nothing more, and the
// write ends as stopped.

#include "ExportJob.h"
#include "WrittenFile.h"

#include <DestinationDisk.h>
#include <FolderHandle.h>
#include <NewFile.h>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

struct stat;

class AtomicFile {
public:
  // The file `name`, written in `folder` (on the file system of the album
  // folders it may go into). `standsAt`: where it is meant to stand, which
  // every message names (its album folder may not be made yet); by default
  // `name` in `folder`. `disk`: the disk it is written to, where the write's
  // calls are counted; none: they are made as any others.
  AtomicFile(const FolderHandle& folder, const QString& name, const FolderItem& standsAt = {},
             platform::DestinationDisk* disk = nullptr);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Writes all of `data` into the file. `keepGoing` is asked between chunks;
  // when it says no the write ends with ECANCELED.
  bool Write(const std::uint8_t* data, std::size_t size, const std::function<bool()>& keepGoing);
  // Puts the written file into `album`, replacing a file of that name (never
  // through a link); its closing is part of it, and a file whose close fails
  // is not left there. A descriptor of it stays open for its flush.
  bool CommitInto(const FolderHandle& album);
  // The same under the name `name` there (the album folder's own, on the disk).
  bool CommitInto(const FolderHandle& album, const QString& name);
  // The file committed into the album folder `album` (named `albumName`), open,
  // for photo `sequence`; this object is done with it.
  WrittenFile TakeWritten(const FolderHandle& album, const QString& albumName, std::uint64_t sequence);

  // The errno of the failure.
  int Error() const { return _detail.isEmpty() ? _file.Error() : _error; }
  QString ErrorString() const;

  // How a failure with `error` counts for the export.
  static PhotoOutcome OutcomeOf(int error);
  // Waits until `file` is on the disk: its data, nothing else of its file
  // system. False with `error` set when it could not. A file whose flush
  // failed is removed, as long as it still stands under its name (never
  // another file put there since): what of it reached the disk nobody can
  // tell. `removeError` is set when it stands there still, for the removal
  // failed too (a folder that only takes files, say).
  static bool FlushToDisk(const WrittenFile& file, int& error, int& removeError);
  // Waits until the entries of `folder` are on the disk.
  static bool FlushToDisk(const FolderHandle& folder, int& error);

private:
  bool Fail(int error, const QString& detail);
  // `step`'s answer, made as a call of its own on the disk; ECANCELED once
  // the copy gave up on the disk.
  template <class Step> bool OnDisk(Step step);
  bool WriteAll(const std::uint8_t* data, std::size_t size, const std::function<bool()>& keepGoing);
  bool CheckSize(std::size_t size);
  bool StartWriteBack();
  static int RemoveIfStillThere(const FolderHandle& folder, const QString& name, const struct stat& flushed);

  platform::DestinationDisk* _disk;
  NewFile _file;
  int _kept = -1; // the file, open for its flush once committed
  QString _path;  // where it goes, for messages
  int _error = 0;
  QString _detail; // a failure of this class's own, beside the new file's
};
