#pragma once
// A zip archive being written. Entries go to a temporary file of its own beside
// the destination (made new, so it can never be a file of the user's), which
// takes the destination's name only when Commit has written the whole archive,
// or the first free numbered name beside it: an existing file is never
// replaced. An archive that is not committed leaves nothing.

#include "FolderItem.h"

#include <QDateTime>
#include <QString>

struct zip;

class ZipArchive {
public:
  // IOException when the temporary file cannot be made.
  explicit ZipArchive(FolderItem destination);
  ~ZipArchive();
  ZipArchive(const ZipArchive&) = delete;
  ZipArchive& operator=(const ZipArchive&) = delete;

  // Adds `file` as the entry `entryName`, deflated at level 9, dated `modified`.
  // The file is read while the archive is committed, in pieces, never whole.
  // IOException when it cannot be read or the entry cannot be made.
  void AddFile(const QString& entryName, const FolderItem& file, const QDateTime& modified);
  // Writes the archive and renames it into place; Destination() then names the
  // file it became. IOException on failure.
  void Commit();

  int EntryCount() const { return _entries; }
  const FolderItem& Destination() const { return _destination; }

private:
  [[noreturn]] void Fail(const QString& what) const;
  void Discard();

  FolderItem _destination;
  QString _temporaryPath;
  zip* _archive = nullptr;
  int _entries = 0;
};
