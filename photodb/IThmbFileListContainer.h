/*
 * Declares the body of a file list section. It is made with a pointer back to the section that
 * owns it and holds the file list it reads.
 */
#pragma once
// The body of a file list section: the thumbnail file list record.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class IThmbFileList;
class ListContainerHeaderArtwork;

class IThmbFileListContainer : public BaseDatabaseElement {
public:
  explicit IThmbFileListContainer(const std::shared_ptr<ListContainerHeaderArtwork>& header)
      : _header(header) {}

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  std::shared_ptr<IThmbFileList> FileList() const { return _childSection; }

private:
  // Weak because the section owns this body through a shared pointer; a strong pointer back would
  // form a cycle.
  std::weak_ptr<ListContainerHeaderArtwork> _header;
  std::shared_ptr<IThmbFileList> _childSection;
};
static_assert(IDatabaseElement<IThmbFileListContainer>);
