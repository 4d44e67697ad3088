#pragma once
// The photo database of one device: "Photo Database" in its photo folder, read
// into a record tree whose album items are linked to their images.

#include "BaseDatabase.h"

class ArtworkDBRoot;
class ImageAlbumList;

class PhotoDB : public BaseDatabase {
public:
  explicit PhotoDB(const std::shared_ptr<::iPod>& device);

  // Reads the file when it exists. Fails silently: whatever was read stays.
  void Parse() override;
  // Null when the file was missing or no album list was read.
  virtual std::shared_ptr<ImageAlbumList> PhotoAlbumList() const { return _albumList; }

  std::shared_ptr<ArtworkDBRoot> DatabaseRoot;

private:
  void ReadAndLink();

  std::shared_ptr<ImageAlbumList> _albumList;
};
