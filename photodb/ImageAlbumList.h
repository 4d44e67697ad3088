#pragma once
// The album list record "mhla". The first album is the device's whole library.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class ImageAlbum;
class ImageList;

class ImageAlbumList : public BaseDatabaseElement {
public:
  ImageAlbumList() { _requiredHeaderSize = 12; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  // Links every album item to its image.
  virtual void ResolveImages(ImageList& images);
  // The list's own array, in file order.
  virtual std::vector<std::shared_ptr<ImageAlbum>>& Albums() { return _childSections; }

private:
  std::vector<std::shared_ptr<ImageAlbum>> _childSections;
};
static_assert(IDatabaseElement<ImageAlbumList>);
