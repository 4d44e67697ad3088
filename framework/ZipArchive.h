#pragma once
// A zip archive being written. The archive is built in a working file of its
// own inside a held private folder (the program's "Temp"), where nobody else
// can read or swap it; Commit copies the whole archive into a new file of the
// destination folder, readable by the user alone, under the destination name
// or the first free numbered name beside it: an existing file is never
// replaced. An archive that is not committed leaves nothing.

#include "FolderHandle.h"
#include "FolderItem.h"

#include <QDateTime>
#include <QString>

struct zip;

class ZipArchive {
public:
  // IOException when the working file cannot be made in `workFolder`.
  explicit ZipArchive(FolderHandle workFolder);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Adds `file` as the entry `entryName`, deflated at level 9, dated `modified`.
  // The file is opened now (a link is refused) and read while the archive is
  // committed, in pieces, never whole. IOException when it cannot be read or
  // the entry cannot be made.
  void AddFile(const QString& entryName, const FolderItem& file, const QDateTime& modified);
  // Writes the archive and puts it into `folder` as `name`, or under the first
  // free "<stem> 2.zip", … beside it; Destination() then names the file it
  // became. IOException on failure.
  void Commit(const FolderHandle& folder, const QString& name);

  int EntryCount() const { return _entries; }
  const FolderItem& Destination() const { return _destination; }

private:
  [[noreturn]] void Fail(const QString& what) const;
  void Discard();
  void WriteEmptyArchive();
  int OpenWorkingFile() const;

  FolderHandle _workFolder;
  QString _workName;
  zip* _archive = nullptr;
  bool _written = false; // the working file holds the whole archive
  int _entries = 0;
  FolderItem _destination;
};
