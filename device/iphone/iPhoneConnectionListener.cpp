#include "iPhoneConnectionListener.h"

#include <Cooperative.h>
#include <DeviceEventData.h>
#include <DeviceNotificationCallback.h>
#include <ManaStructs.h>
#include <MobileDevice.h>
#include <WindowThread.h>
#include <Thread.h>
#include <UncaughtExceptions.h>
#include <deque>

namespace {

struct WatcherState {
  std::shared_ptr<iPhoneConnectionListener> subject;
  iPhone::FileSystemAccess access = iPhone::MediaAccess;
  std::vector<std::shared_ptr<iPhone>> connections;
  std::unique_ptr<DeviceNotificationCallback> delegate;
  std::deque<std::pair<std::int32_t, std::uint32_t>> pending; // device handle, message
  std::unique_ptr<Thread> worker;
  bool handling = false;
};

// Made once and never destroyed: the library may still call in while the
// program's other statics go away.
WatcherState& State() {
  static WatcherState* state = new WatcherState;
  return *state;
}

} // namespace

class iPhoneConnectionListener::Worker {
public:
  // Handles what is pending, oldest first, then ends; the next message starts it again.
  static void Run() {
    WatcherState& state = State();
    while (!state.pending.empty()) {
      const Message message{state.pending.front().first, state.pending.front().second};
      state.pending.pop_front();
      state.handling = true;
      HandleGuarded(message);
      state.handling = false;
      platform::Yield();
    }
  }

private:
  // An observer's failure is reported and does not stop the phones after it.
  static void HandleGuarded(const Message& message) {
    try {
      Handle(message);
    } catch (const FiberCancelled&) {
      State().handling = false;
      throw;
    } catch (...) {
      platform::ReportUncaught(std::current_exception());
    }
  }
};

void iPhoneConnectionListener::AddObserver(std::shared_ptr<IObserver> observer, const QString& eventName) {
  WatcherState& state = State();
  if (!state.subject) state.subject = std::make_shared<iPhoneConnectionListener>();
  state.subject->Subject::AddObserver(observer, eventName);
  if (!state.delegate) ListenForEvents(iPhone::MediaAccess);
}

void iPhoneConnectionListener::ListenForEvents(iPhone::FileSystemAccess access) {
  WatcherState& state = State();
  state.access = access;
  if (IsListening()) return;
  state.delegate =
      std::make_unique<DeviceNotificationCallback>(&iPhoneConnectionListener::DeficeNotificationCallback);
  AMDeviceNotification record;
  if (MobileDevice::AMDeviceNotificationSubscribe(state.delegate.get(), 0, 0, 0, record) != 0)
    state.delegate.reset(); // not listening; the next call tries again
}

bool iPhoneConnectionListener::IsListening() {
  return State().delegate != nullptr;
}

const std::vector<std::shared_ptr<iPhone>>& iPhoneConnectionListener::Connections() {
  return State().connections;
}

void iPhoneConnectionListener::StopListeningForEvents() {
  MobileDevice::AMDeviceNotificationUnsubscribe();
  State().delegate.reset();
}

void iPhoneConnectionListener::End() {
  WatcherState& state = State();
  if (IsListening()) StopListeningForEvents();
  state.pending.clear();
  // Unwound where it waits: the phone being connected is left to its thread.
  state.worker.reset();
}

bool iPhoneConnectionListener::IsBusy() {
  const WatcherState& state = State();
  return state.handling || !state.pending.empty();
}

// Runs on the event loop, where the callback object delivers the library's
// notifications in order; the work itself waits for the watcher's thread.
void iPhoneConnectionListener::DeficeNotificationCallback(AMDeviceNotificationCallbackInfo& info) {
  if (info.messageCode != ManaStructs::DeviceConnected && info.messageCode != ManaStructs::DeviceDisconnected)
    return;
  WatcherState& state = State();
  const std::uint32_t code = info.messageCode;
  state.pending.emplace_back(static_cast<std::int32_t>(info.deviceHandle), code);
  if (!state.worker) state.worker = std::make_unique<Thread>(&Worker::Run);
  state.worker->Run();
}

void iPhoneConnectionListener::Handle(const Message& message) {
  if (message.code == ManaStructs::DeviceConnected)
    Arrived(message.deviceHandle);
  else
    Left(message.deviceHandle);
}

// Connecting asks the phone, which may be slow to answer or never answer: off
// the window's thread, while the watcher's own thread waits parked. That
// thread may outlive the program's application object; what it needs of the
// settings is read here, before it starts, and once the quit has begun it is
// refused the rest (QuitHasBegun, dropped on the way out).
void iPhoneConnectionListener::Arrived(std::int32_t deviceHandle) {
  MobileDevice::ReadSettings();
  const auto phone =
      platform::OffWindowThread([deviceHandle, access = State().access]() -> std::shared_ptr<iPhone> {
        auto made = std::make_shared<iPhone>(deviceHandle, access);
        if (made->ConnectToDevice()) return made;
        made->CloseConnection();
        return nullptr;
      });
  if (!phone) return;
  if (TakePendingDeparture(deviceHandle)) {
    Close(phone);
    return;
  }
  State().connections.push_back(phone);
  Publish(DeviceEventData::kConnected, phone);
}

void iPhoneConnectionListener::Left(std::int32_t deviceHandle) {
  const std::shared_ptr<iPhone> phone = _FindiPhone(deviceHandle);
  if (!phone) return; // never connected
  _RemoveiPhone(phone);
  // What the phone held on the device goes with it; its values stay readable.
  Close(phone);
  Publish(DeviceEventData::kDisconnected, phone);
}

void iPhoneConnectionListener::Close(const std::shared_ptr<iPhone>& phone) {
  platform::OffWindowThread([phone] { phone->CloseConnection(); });
}

bool iPhoneConnectionListener::TakePendingDeparture(std::int32_t deviceHandle) {
  auto& pending = State().pending;
  for (auto it = pending.begin(); it != pending.end(); ++it) {
    if (it->first != deviceHandle) continue;
    // A later arrival of the same handle is a phone of its own; its departure is not ours.
    if (it->second != ManaStructs::DeviceDisconnected) return false;
    pending.erase(it);
    return true;
  }
  return false;
}

std::shared_ptr<iPhone> iPhoneConnectionListener::_FindiPhone(std::int32_t deviceHandle) {
  const auto& connections = State().connections;
  for (std::size_t i = 0; i < connections.size(); ++i) {
    if (connections[i]->DeviceHandle() == deviceHandle) return connections[i];
    platform::Yield();
  }
  return nullptr;
}

void iPhoneConnectionListener::_RemoveiPhone(const std::shared_ptr<iPhone>& phone) {
  auto& connections = State().connections;
  for (auto it = connections.begin(); it != connections.end(); ++it) {
    if (*it != phone) continue;
    connections.erase(it);
    return;
  }
}

void iPhoneConnectionListener::Publish(const QString& eventName, const std::shared_ptr<iPhone>& phone) {
  // The subject comes with the first observer; before it there is no one to tell.
  if (auto subject = State().subject) subject->NotifyObservers(eventName, iPhone::ToVariant(phone));
}
