#pragma once
// An album item record "mhia": the id of one image of the album.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class iPodImage;

class ImageAlbumItem : public BaseDatabaseElement {
public:
  ImageAlbumItem() { _requiredHeaderSize = 20; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override { return _sectionSize; }
  void Write(BinaryStream&) {}

  std::uint32_t ImageId = 0;

private:
  std::int32_t _unk1 = 0; // beside ImageId, where it fills what would be padding

public:
  // The image with ImageId; null until resolved or when no image has that id.
  std::shared_ptr<iPodImage> Artwork;
};
static_assert(IDatabaseElement<ImageAlbumItem>);
