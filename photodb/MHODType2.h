#pragma once
// A data object of types 2 to 5 inside an image: one stored rendition.

#include "BaseMHODElement.h"
#include "iPodImageFormat.h"

class MHODType2 : public BaseMHODElement {
public:
  MHODType2();

  // A new data object to be read from `stream`: from a database stream, made
  // in blocks with the other renditions of the read (a photo library has
  // several for every photo), else one of its own.
  static std::shared_ptr<MHODType2> Make(BinaryStream& stream);

  // Reads the wrapped rendition only; the header was read by a probe.
  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  // The wrapped rendition.
  iPodImageFormat& ArtworkFormat() { return _childElement; }
  const iPodImageFormat& ArtworkFormat() const { return _childElement; }
  // The wrapped rendition of `object`, sharing its ownership; null for null.
  // The data object keeps no pointer to what owns it: every photo's
  // renditions would carry one each.
  static std::shared_ptr<iPodImageFormat> ArtworkFormatOf(const std::shared_ptr<MHODType2>& object);

private:
  // The rendition lives inside its data object: one allocation for the two,
  // which thousands of photos times their renditions add up to.
  iPodImageFormat _childElement{false};
};
