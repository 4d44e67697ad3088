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

  // Reads the file when it exists. Fails silently: whatever was read stays;
  // but a process with no descriptor left raises that failure (no damage).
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

  // The local copies of the thumbnail files that this database's renditions name.
  ThumbnailFiles& Thumbnails() { return _thumbnails; }

  std::shared_ptr<ArtworkDBRoot> DatabaseRoot;

private:
  void ReadAndLink();

  std::shared_ptr<ImageAlbumList> _albumList;
  ThumbnailFiles _thumbnails;
};
