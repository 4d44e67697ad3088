/*
 * Declares the body of an album list section. It points back weakly to the section that owns it
 * and holds the album list it reads.
 */
#pragma once
// The body of an album list section: the album list record.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class ImageAlbumList;
class ListContainerHeaderArtwork;

class ImageAlbumListContainer : public BaseDatabaseElement {
public:
  explicit ImageAlbumListContainer(const std::shared_ptr<ListContainerHeaderArtwork>& header)
      : _header(header) {}

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  // The ::ImageAlbumList qualifier names the class, because this accessor's name hides it inside
  // the class.
  virtual std::shared_ptr<::ImageAlbumList> ImageAlbumList() const { return _childSection; }

private:
  std::shared_ptr<::ImageAlbumList> _childSection;
  // Weak because the section owns this body; a strong pointer back would form a cycle.
  std::weak_ptr<ListContainerHeaderArtwork> _header;
};
static_assert(IDatabaseElement<ImageAlbumListContainer>);
