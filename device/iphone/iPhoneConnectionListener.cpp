#include "iPhoneConnectionListener.h"

#include <Cooperative.h>
#include <DeviceEventData.h>
#include <DeviceNotificationCallback.h>
#include <EventLoopPost.h>
#include <ManaStructs.h>
#include <MobileDevice.h>
#include <QTimer>
#include <UncaughtExceptions.h>
#include <WindowThread.h>
#include <algorithm>
#include <deque>
#include <utility>

// One phone from its arrival until what became of it has been told.
struct iPhoneConnectionListener::Arrival {
  enum class Stage { Waiting, Checking, Answered };
  std::uint64_t Number = 0; // in order of arrival
  std::shared_ptr<iPhone> Phone;
  Stage At = Stage::Waiting;
  std::int64_t Since = 0; // when its check began
  bool Connected = false; // the check's answer
  bool Told = false;      // published as not answering
  bool Left = false;      // it left while it was checked: nothing more is told of it
};

struct iPhoneConnectionListener::State {
  std::shared_ptr<iPhoneConnectionListener> subject;
  iPhone::FileSystemAccess access = iPhone::MediaAccess;
  std::vector<std::shared_ptr<iPhone>> connections;
  std::unique_ptr<DeviceNotificationCallback> delegate;
  std::deque<Arrival> arrivals; // in order of arrival, until told
  std::uint64_t arrived = 0;
  int checking = 0; // checks under way of phones still attached
  // Looks at the checks again once one may have gone too long without a sign.
  QTimer* look = nullptr;
};

// Made once and never destroyed: the library may still call in while the
// program's other statics go.
iPhoneConnectionListener::State& iPhoneConnectionListener::TheState() {
  static State* state = new State;
  return *state;
}

void iPhoneConnectionListener::AddObserver(std::shared_ptr<IObserver> observer, const QString& eventName) {
  State& state = TheState();
  if (!state.subject) state.subject = std::make_shared<iPhoneConnectionListener>();
  state.subject->Subject::AddObserver(observer, eventName);
  if (!state.delegate) ListenForEvents(iPhone::MediaAccess);
}

void iPhoneConnectionListener::ListenForEvents(iPhone::FileSystemAccess access) {
  State& state = TheState();
  state.access = access;
  if (IsListening()) return;
  state.delegate =
      std::make_unique<DeviceNotificationCallback>(&iPhoneConnectionListener::DeficeNotificationCallback);
  AMDeviceNotification record;
  if (MobileDevice::AMDeviceNotificationSubscribe(state.delegate.get(), 0, 0, 0, record) != 0)
    state.delegate.reset(); // not listening; the next call tries again
}

bool iPhoneConnectionListener::IsListening() {
  return TheState().delegate != nullptr;
}

const std::vector<std::shared_ptr<iPhone>>& iPhoneConnectionListener::Connections() {
  return TheState().connections;
}

void iPhoneConnectionListener::StopListeningForEvents() {
  MobileDevice::AMDeviceNotificationUnsubscribe();
  TheState().delegate.reset();
}

void iPhoneConnectionListener::End() {
  State& state = TheState();
  if (IsListening()) StopListeningForEvents();
  state.arrivals.clear();
  state.checking = 0;
  if (state.look) state.look->stop();
}

bool iPhoneConnectionListener::IsBusy() {
  return !TheState().arrivals.empty();
}

// Runs on the event loop, where the callback object delivers the library's
// notifications in order.
void iPhoneConnectionListener::DeficeNotificationCallback(AMDeviceNotificationCallbackInfo& info) {
  const auto deviceHandle = static_cast<std::int32_t>(info.deviceHandle);
  if (info.messageCode == ManaStructs::DeviceConnected) Arrived(deviceHandle);
  if (info.messageCode == ManaStructs::DeviceDisconnected) Left(deviceHandle);
}

// The phone is made here, asked nothing: its connection is made on its lane.
void iPhoneConnectionListener::Arrived(std::int32_t deviceHandle) {
  State& state = TheState();
  Arrival arrival;
  arrival.Number = ++state.arrived;
  arrival.Phone = std::make_shared<iPhone>(deviceHandle, state.access, iPhone::NotYetConnected{});
  state.arrivals.push_back(std::move(arrival));
  StartChecks();
}

// A connected phone leaves the list; one still being connected is forgotten,
// and its row, where it was told as not answering, goes.
void iPhoneConnectionListener::Left(std::int32_t deviceHandle) {
  if (const std::shared_ptr<iPhone> phone = _FindiPhone(deviceHandle)) {
    _RemoveiPhone(phone);
    // What the phone held on the device goes with it; its values stay readable.
    Close(phone);
    Publish(DeviceEventData::kDisconnected, phone);
  } else if (!LeftWhileChecked(deviceHandle)) {
    return; // never connected
  }
  // The phones behind it may be told now, or checked.
  StartChecks();
  TellInOrder();
}

bool iPhoneConnectionListener::LeftWhileChecked(std::int32_t deviceHandle) {
  State& state = TheState();
  const auto found = std::find_if(state.arrivals.begin(), state.arrivals.end(), [&](const Arrival& a) {
    return !a.Left && a.Phone->DeviceHandle() == deviceHandle;
  });
  if (found == state.arrivals.end()) return false;
  const std::shared_ptr<iPhone> phone = found->Phone;
  const bool told = found->Told;
  if (found->At == Arrival::Stage::Checking) {
    // Its answer is still awaited, and then dropped.
    found->Left = true;
    --state.checking;
  } else {
    if (found->Connected) Close(phone);
    state.arrivals.erase(found);
  }
  if (told) Publish(DeviceEventData::kDisconnected, phone);
  return true;
}

// In order of arrival, a few at once: a phone that does not answer keeps one
// place, and the phones after it have the others.
void iPhoneConnectionListener::StartChecks() {
  State& state = TheState();
  for (Arrival& arrival : state.arrivals) {
    if (state.checking >= kChecksAtOnce) break;
    if (arrival.At == Arrival::Stage::Waiting) Check(arrival);
  }
  LookAgainLater();
}

// Both connection attempts, as a phone made by the connecting constructor and
// then connected has them. The lane's thread may outlive the program's
// application object: what the connection needs of the settings is read
// here, before it starts, and once the quit has begun it is refused the rest
// (QuitHasBegun, dropped here); its answer then finds nobody.
void iPhoneConnectionListener::Check(Arrival& arrival) {
  State& state = TheState();
  arrival.At = Arrival::Stage::Checking;
  arrival.Since = platform::Milliseconds();
  ++state.checking;
  MobileDevice::ReadSettings();
  const std::shared_ptr<iPhone>& phone = arrival.Phone;
  phone->Lane()->Hand([phone, number = arrival.Number] {
    bool connected = false;
    try {
      phone->FirstConnection();
      connected = phone->ConnectToDevice();
      if (!connected) phone->CloseConnection();
    } catch (...) {
      connected = false;
    }
    platform::PostToEventLoop([number, connected] { Answered(number, connected); });
  });
}

void iPhoneConnectionListener::Answered(std::uint64_t number, bool connected) {
  State& state = TheState();
  const auto found = std::find_if(state.arrivals.begin(), state.arrivals.end(),
                                  [number](const Arrival& a) { return a.Number == number; });
  if (found == state.arrivals.end()) return; // the quit forgot it
  found->At = Arrival::Stage::Answered;
  found->Connected = connected;
  if (found->Left) {
    if (connected) Close(found->Phone);
    state.arrivals.erase(found);
  } else {
    --state.checking;
  }
  StartChecks();
  TellInOrder();
}

// A phone is told once those that came before it have been told: as
// connected, or as not answering. What is told goes out once the list is
// settled: an observer may wait, and other notices come meanwhile.
void iPhoneConnectionListener::TellInOrder() {
  State& state = TheState();
  std::vector<std::pair<QString, std::shared_ptr<iPhone>>> news;
  const std::int64_t now = platform::Milliseconds();
  for (auto it = state.arrivals.begin(); it != state.arrivals.end();) {
    Arrival& arrival = *it;
    if (arrival.At == Arrival::Stage::Answered) {
      if (arrival.Connected) {
        state.connections.push_back(arrival.Phone);
        news.emplace_back(DeviceEventData::kConnected, arrival.Phone);
      } else if (arrival.Told) {
        news.emplace_back(DeviceEventData::kDisconnected, arrival.Phone);
      }
      it = state.arrivals.erase(it);
      continue;
    }
    if (!arrival.Left && !arrival.Told && Silent(arrival, now)) {
      arrival.Told = true;
      news.emplace_back(DeviceEventData::kNotAnswering, arrival.Phone);
    }
    if (!arrival.Left && !arrival.Told) break;
    ++it;
  }
  LookAgainLater();
  for (const auto& [event, phone] : news)
    Publish(event, phone);
}

bool iPhoneConnectionListener::Silent(const Arrival& arrival, std::int64_t now) {
  if (arrival.At != Arrival::Stage::Checking) return false;
  const std::int64_t sign = std::max(arrival.Since, arrival.Phone->LastSignOfWork());
  return now - sign >= platform::WaitNotice::kAfterMs;
}

// When the phone that holds up the others (the first one neither told nor
// forgotten) may have gone too long without a sign; none while it waits for
// its check to begin, which another's answer brings.
void iPhoneConnectionListener::LookAgainLater() {
  State& state = TheState();
  const auto first = std::find_if(state.arrivals.begin(), state.arrivals.end(),
                                  [](const Arrival& a) { return !a.Left && !a.Told; });
  if (first == state.arrivals.end() || first->At != Arrival::Stage::Checking) {
    if (state.look) state.look->stop();
    return;
  }
  if (!state.look) {
    state.look = new QTimer;
    state.look->setSingleShot(true);
    QObject::connect(state.look, &QTimer::timeout, [] { platform::Guard(&TellInOrder); });
  }
  const std::int64_t sign = std::max(first->Since, first->Phone->LastSignOfWork());
  const std::int64_t due = sign + platform::WaitNotice::kAfterMs - platform::Milliseconds();
  state.look->start(static_cast<int>(std::clamp<std::int64_t>(due, 1, platform::WaitNotice::kAfterMs)));
}

// Closing asks the phone, which may not answer: on its lane, behind what it
// holds, and nobody waits for it.
void iPhoneConnectionListener::Close(const std::shared_ptr<iPhone>& phone) {
  phone->Lane()->Hand([phone] { phone->CloseConnection(); });
}

std::shared_ptr<iPhone> iPhoneConnectionListener::_FindiPhone(std::int32_t deviceHandle) {
  const auto& connections = TheState().connections;
  for (std::size_t i = 0; i < connections.size(); ++i) {
    if (connections[i]->DeviceHandle() == deviceHandle) return connections[i];
    platform::Yield();
  }
  return nullptr;
}

void iPhoneConnectionListener::_RemoveiPhone(const std::shared_ptr<iPhone>& phone) {
  auto& connections = TheState().connections;
  for (auto it = connections.begin(); it != connections.end(); ++it) {
    if (*it != phone) continue;
    connections.erase(it);
    return;
  }
}

void iPhoneConnectionListener::Publish(const QString& eventName, const std::shared_ptr<iPhone>& phone) {
  // The subject comes with the first observer; before it there is no one to tell.
  const auto subject = TheState().subject;
  if (!subject) return;
  try {
    subject->NotifyObservers(eventName, iPhone::ToVariant(phone));
  } catch (...) {
    platform::ReportUncaught(std::current_exception());
  }
}
