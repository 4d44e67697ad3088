// The simulated build's control functions for tests.

#include "../src/Status.h"
#include "SimBackend.h"
#include "SnapwickMobileDevice.h"

extern "C" {

uint32_t SnapwickSimAttach(const char* deviceFolder) {
  if (!deviceFolder) return 0;
  return static_cast<smd::SimBackend&>(smd::TheBackend()).Attach(deviceFolder);
}

int32_t SnapwickSimDetach(uint32_t device) {
  return static_cast<smd::SimBackend&>(smd::TheBackend()).Detach(device);
}

} // extern "C"
