#pragma once
// The images of an image list by id, built once: album items are linked to
// their images in O(log n) each instead of a walk of the whole list. Gives what
// ImageList::GetArtByID gives: the first image in file order with that id.

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ImageList;
class iPodImage;

class ImageIdIndex {
public:
  explicit ImageIdIndex(ImageList& images);

  // The first image in file order whose id is `id`, or null.
  std::shared_ptr<iPodImage> Find(std::uint32_t id) const;

private:
  const std::vector<std::shared_ptr<iPodImage>>& _images;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> _byId; // (id, position), sorted
};
