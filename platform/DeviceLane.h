#pragma once
// One device's calls: a phone's, or those of an iPod's mounted volume. What a
// fiber hands off the window's thread for it (OffWindowThread with the lane)
// is made on the device's own thread (CallLane), one call after the other:
// a call behind one the device holds waits behind it, as a disk's calls do
// (DestinationDisk), so a device that stops answering keeps one thread, never
// a thread per call. Every call to the device under way, on whichever thread
// (a worker's read of a photo too), is counted among its Calls: what tells
// that it does not answer, to whoever asks, whichever page made the call.
// Make it with std::make_shared.

#include "CallLane.h"
#include "CallsInFlight.h"

#include <functional>
#include <memory>

namespace platform {

class DeviceLane : public CallLane, public std::enable_shared_from_this<DeviceLane> {
public:
  // The kind of its thread, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kThread = "device";

  DeviceLane();

  // The calls to the device under way; they keep the lane.
  std::shared_ptr<CallsInFlight> Calls();

  // Hands `call` to the lane and returns at once: nobody waits for it. Where
  // the system starts no thread it goes to the spare thread, and without that
  // one it is made right here. What it lets out goes to the event loop
  // (ReportUncaught). Any thread.
  void Hand(std::function<void()> call);
  // `call`, counted among the calls while it lasts, wrapped to be handed on.
  std::function<void()> Counted(std::function<void()> call);

private:
  CallsInFlight _calls;
};

} // namespace platform
