#pragma once
// The body of a section of any type this reader does not read, kept raw.

#include "RawSectionBody.h"

class UnknownListContainer : public RawSectionBody {
public:
  using RawSectionBody::RawSectionBody;
};
