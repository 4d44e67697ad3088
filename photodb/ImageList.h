#pragma once
// The image list record "mhli": one image record per photo.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class iPodImage;

class ImageList : public BaseDatabaseElement {
public:
  ImageList() { _requiredHeaderSize = 12; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  // The list's own array, in file order.
  virtual std::vector<std::shared_ptr<iPodImage>>& Images() { return _childSections; }
  // The first image in file order with `id`, or null.
  virtual std::shared_ptr<iPodImage> GetArtByID(std::uint32_t id);

private:
  std::vector<std::shared_ptr<iPodImage>> _childSections;
};
static_assert(IDatabaseElement<ImageList>);
