#pragma once
// The body of the album section (type 4), kept raw.

#include "RawSectionBody.h"

class AlbumListContainer : public RawSectionBody {
public:
  using RawSectionBody::RawSectionBody;
};
