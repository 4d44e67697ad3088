#pragma once
// An album record "mhba": its string data objects (the title is type 1), then
// its items.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class ImageAlbumItem;
class ImageIdIndex;
class ImageList;
class iPodImage;

class ImageAlbum : public BaseDatabaseElement {
public:
  ImageAlbum() { _requiredHeaderSize = 24; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  virtual void ResolveImages(ImageList& images);
  // The same through an index the caller built once for every album.
  void ResolveImages(const ImageIdIndex& images);
  // Items read, resolved or not.
  virtual std::int32_t ImageCount() const;
  // The resolved images in item order; unresolved items are left out.
  virtual std::vector<std::shared_ptr<iPodImage>> Images() const;
  // The album's name, or "Unnamed".
  virtual QString Title();

  std::int32_t AlbumId() const { return _id; }
  const std::vector<std::shared_ptr<ImageAlbumItem>>& Items() const { return _images; }
  const std::vector<std::shared_ptr<BaseMHODElement>>& DataObjects() const { return _dataObjects; }

private:
  void ReadTitles(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream, std::int32_t count);
  void ReadItems(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream, std::int32_t count);

  std::vector<std::shared_ptr<ImageAlbumItem>> _images;
  std::vector<std::shared_ptr<BaseMHODElement>> _dataObjects;
  std::int32_t _id = 0;
};
static_assert(IDatabaseElement<ImageAlbum>);
