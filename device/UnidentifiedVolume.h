#pragma once
// Raised where a volume cannot be told from another mounted at its folder
// later (see VolumeMount::Unidentified): its message says so in plain words,
// for the user, with what would let the volume be read.

#include <Exceptions.h>

class UnidentifiedVolume : public IOException {
public:
  using IOException::IOException;
};
