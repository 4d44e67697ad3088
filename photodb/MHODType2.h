#pragma once
// A data object of types 2 to 5 inside an image: one stored rendition.

#include "BaseMHODElement.h"

class iPodImageFormat;

class MHODType2 : public BaseMHODElement {
public:
  MHODType2();

  // Reads the wrapped rendition only; the header was read by a probe.
  void Read(const std::shared_ptr<iPod>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  virtual std::shared_ptr<iPodImageFormat> ArtworkFormat() const { return _childElement; }

private:
  std::shared_ptr<iPodImageFormat> _childElement;
};
