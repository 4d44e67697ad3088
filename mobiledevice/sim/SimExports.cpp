// The simulated build's control functions for tests.

#include "../src/Status.h"
#include "SimBackend.h"
#include "SnapwickMobileDevice.h"

#include <ThreadStart.h>

extern "C" {

// A null folder gives 0, as a folder that is not a directory does. In this build TheBackend is a
// SimBackend, which each cast here relies on.
uint32_t SnapwickSimAttach(const char* deviceFolder) {
  if (!deviceFolder) return 0;
  return static_cast<smd::SimBackend&>(smd::TheBackend()).Attach(deviceFolder);
}

int32_t SnapwickSimDetach(uint32_t device) {
  return static_cast<smd::SimBackend&>(smd::TheBackend()).Detach(device);
}

// A null path becomes "", which matches as a prefix of every path, so all the device's file calls
// on paths are held.
int32_t SnapwickSimHold(uint32_t device, const char* path) {
  auto& backend = static_cast<smd::SimBackend&>(smd::TheBackend());
  backend.Holds().Hold(device, path ? path : "");
  return smd::kOk;
}

// The device's whole hold entry is erased, so a call hold from "!HoldAt" ends as well.
int32_t SnapwickSimRelease(uint32_t device) {
  static_cast<smd::SimBackend&>(smd::TheBackend()).Holds().Release(device);
  return smd::kOk;
}

int32_t SnapwickSimHoldEvents(int32_t held) {
  static_cast<smd::SimBackend&>(smd::TheBackend()).HoldEvents(held != 0);
  return smd::kOk;
}

int32_t SnapwickSimHeldCalls(uint32_t device) {
  return static_cast<smd::SimBackend&>(smd::TheBackend()).Holds().Waiting(device);
}

// A first of 0 or less lifts any refusal; otherwise first and count are passed on as given.
void SnapwickSimRefuseThreadStarts(int32_t first, int32_t count) {
  if (first <= 0) return platform::AllowThreadStarts();
  platform::RefuseThreadStarts({nullptr, first, count});
}

} // extern "C"
