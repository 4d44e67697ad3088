#pragma once
// The photo database of one device: "Photo Database" in its photo folder, read
// into a record tree whose album items are linked to their images.

#include "BaseDatabase.h"
#include "ThumbnailFiles.h"

class ArtworkDBRoot;
class ImageAlbumList;

// Make it with std::make_shared: its renditions reach their thumbnail files through it.
class PhotoDB : public BaseDatabase, public std::enable_shared_from_this<PhotoDB> {
public:
  explicit PhotoDB(const std::shared_ptr<DatabaseDevice>& device);

  // Reads the file when it exists. Fails silently: whatever was read stays. A
  // device that could not tell whether the file is there raises the failure,
  // and so does a process with no descriptor left (no damage).
  void Parse() override;
  // Null when the file was missing or no album list was read.
  virtual std::shared_ptr<ImageAlbumList> PhotoAlbumList() const { return _albumList; }
  // Whether the file was there but could not be read whole: a record failed
  // its check, a count ran past its record or the data, a record was cut off,
  // a list was missing, or the file could not be copied or opened at all.
  bool Damaged() const { return _damage.Any(); }
  // The first damage found, in words (record, offset, expected and found).
  QString DamageReport() const { return _damage.First(); }
  // What a user is told when the database was damaged.
  static const QString DamageNotice;
  // Whether the file was there but not a byte of it could be read (the device
  // failed every read): nothing is known of its photos, which is neither a
  // damaged database nor a device without one. Damaged() holds too, for the
  // callers that tell only whether the database was read whole.
  bool Unread() const { return !_unreadReason.isEmpty(); }
  // Why it could not be read.
  QString UnreadReport() const { return _unreadReason; }
  // What a user is told when the database could not be read.
  static const QString UnreadNotice;

  // The local copies of the thumbnail files that this database's renditions name.
  ThumbnailFiles& Thumbnails() { return _thumbnails; }

  std::shared_ptr<ArtworkDBRoot> DatabaseRoot;

private:
  void ReadAndLink();

  std::shared_ptr<ImageAlbumList> _albumList;
  ThumbnailFiles _thumbnails;
  QString _unreadReason;
};
