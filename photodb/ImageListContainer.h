/*
 * Declares the body of an image list section. It points back weakly to the section that owns it
 * and holds the image list it reads.
 */
#pragma once
// The body of an image list section: the image list record.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class ImageList;
class ListContainerHeaderArtwork;

class ImageListContainer : public BaseDatabaseElement {
public:
  explicit ImageListContainer(const std::shared_ptr<ListContainerHeaderArtwork>& header) : _header(header) {}

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  // The ::ImageList qualifier names the class, because this accessor's name hides it inside the
  // class.
  virtual std::shared_ptr<::ImageList> ImageList() const { return _childSection; }

private:
  std::shared_ptr<::ImageList> _childSection;
  // Weak because the section owns this body; a strong pointer back would form a cycle.
  std::weak_ptr<ListContainerHeaderArtwork> _header;
};
static_assert(IDatabaseElement<ImageListContainer>);
