#pragma once
// The iPhone watcher: tells observers which iPhones and iPod touches are
// connected. It listens to the mobile-device library's device notifications,
// connects to every phone that arrives and publishes "Connected" with the
// connected iPhone as data (iPhone::ToVariant), and "Disconnected" with that
// same object when it leaves. A phone that cannot be connected, or that leaves
// while it is being connected, is never published as connected.
//
// Connecting asks the phone, which takes a few hundred milliseconds of pauses
// and may never answer: each phone is connected on its own lane (iPhone::Lane),
// a few at once, while the event loop goes on. A phone that does not answer
// delays only itself: others arriving or leaving meanwhile are published as
// usual. Phones are published in the order they arrived, but one whose
// connection has gone WaitNotice::kAfterMs without a sign of work
// (iPhone::LastSignOfWork) is published as "NotAnswering" (kNotAnswering),
// with the phone as data, and holds up the phones after it no longer; once it
// answers it is published "Connected", or "Disconnected" when it could not be
// connected or leaves. A departure never waits for a phone: the phone's
// connection is closed on its lane, which nobody waits for.
//
// One watcher per process: every operation is static, its one subject is what
// observers receive, and all of it runs on the event loop.

#include "iPhone.h"

#include <QString>
#include <Subject.h>
#include <cstdint>
#include <memory>
#include <vector>

class IObserver;
struct AMDeviceNotificationCallbackInfo;

class iPhoneConnectionListener : public Subject {
public:
  // Phones connected at once, at most; the others wait their turn.
  static constexpr int kChecksAtOnce = 4;

  iPhoneConnectionListener() = default;

  // Registers `observer` for `eventName` ("Connected", "Disconnected" or
  // "NotAnswering") with the watcher's subject and starts listening when the
  // watcher is not listening. (It takes the observer by value so that it
  // stands beside the subject's own AddObserver instead of overriding it.)
  static void AddObserver(std::shared_ptr<IObserver> observer, const QString& eventName);
  // Keeps `access` for the phones made from now on; subscribes unless listening.
  static void ListenForEvents(iPhone::FileSystemAccess access);
  static bool IsListening();
  // The connected phones in the order they were published; the watcher's own list.
  static const std::vector<std::shared_ptr<iPhone>>& Connections();
  static void StopListeningForEvents();
  // True while a phone that arrived is being connected, or its answer is yet
  // to be told.
  static bool IsBusy();
  // At the quit: stops listening and forgets the phones being connected:
  // each is left to its lane, and its answer is dropped. On the window's thread.
  static void End();

private:
  struct Arrival;
  struct State;
  static State& TheState();

  static void DeficeNotificationCallback(AMDeviceNotificationCallbackInfo& info);
  static void Arrived(std::int32_t deviceHandle);
  static void Left(std::int32_t deviceHandle);
  // A departure of a phone still being connected, or whose answer waits for
  // the phones before it; false when none had `deviceHandle`.
  static bool LeftWhileChecked(std::int32_t deviceHandle);
  static void StartChecks();
  static void Check(Arrival& arrival);
  static void Answered(std::uint64_t number, bool connected);
  // Tells what is due, in order of arrival, and looks again when it may be.
  static void TellInOrder();
  static void LookAgainLater();
  static bool Silent(const Arrival& arrival, std::int64_t now);
  static void Close(const std::shared_ptr<iPhone>& phone);
  static std::shared_ptr<iPhone> _FindiPhone(std::int32_t deviceHandle);
  static void _RemoveiPhone(const std::shared_ptr<iPhone>& phone);
  // An observer's failure is reported and keeps nobody else from being told.
  static void Publish(const QString& eventName, const std::shared_ptr<iPhone>& phone);
};
