#pragma once
// A data object of types 2 to 5 inside an image: one stored rendition.

#include "BaseMHODElement.h"
#include "iPodImageFormat.h"

class MHODType2 : public BaseMHODElement {
public:
  MHODType2();

  // A new data object to be read from `stream`: from a database stream, made
  // in blocks with the other renditions of the read (a photo library has
  // several for every photo), else one of its own; it owns its rendition either way.
  static std::shared_ptr<MHODType2> Make(BinaryStream& stream);

  // Reads the wrapped rendition only; the header was read by a probe.
  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  // The wrapped rendition, sharing its data object's ownership.
  virtual std::shared_ptr<iPodImageFormat> ArtworkFormat() const;

private:
  // The rendition lives inside its data object: one allocation for the two,
  // which thousands of photos times their renditions add up to.
  mutable iPodImageFormat _childElement{false};
  // What owns this object, which its rendition shares (Make); a data object
  // made otherwise hands its rendition out unowned.
  std::weak_ptr<const void> _owner;
};
