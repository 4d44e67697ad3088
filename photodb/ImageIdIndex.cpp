#include "ImageIdIndex.h"

#include "ImageList.h"
#include "iPodImage.h"

#include <algorithm>

ImageIdIndex::ImageIdIndex(ImageList& images) : _images(images.Images()) {
  _byId.reserve(_images.size());
  for (std::size_t i = 0; i < _images.size(); ++i)
    if (_images[i]) _byId.emplace_back(_images[i]->Id(), static_cast<std::uint32_t>(i));
  // Sorted by id, then by position: the first of equal ids is the earliest image.
  std::sort(_byId.begin(), _byId.end());
}

std::shared_ptr<iPodImage> ImageIdIndex::Find(std::uint32_t id) const {
  const auto it = std::lower_bound(_byId.begin(), _byId.end(), std::make_pair(id, std::uint32_t{0}));
  if (it == _byId.end() || it->first != id) return nullptr;
  return _images[it->second];
}
