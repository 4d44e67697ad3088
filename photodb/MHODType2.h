#pragma once
// A data object of types 2 to 5 inside an image: one stored rendition.

#include "BaseMHODElement.h"
#include "iPodImageFormat.h"

class MHODType2 : public BaseMHODElement, public std::enable_shared_from_this<MHODType2> {
public:
  MHODType2();

  // Reads the wrapped rendition only; the header was read by a probe.
  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  // The wrapped rendition, sharing its data object's ownership.
  virtual std::shared_ptr<iPodImageFormat> ArtworkFormat() const;

private:
  // The rendition lives inside its data object: one allocation for the two,
  // which thousands of photos times their renditions add up to.
  mutable iPodImageFormat _childElement{false};
};
