#pragma once
// The iPhone watcher: tells observers which iPhones and iPod touches are
// connected. It listens to the mobile-device library's device notifications,
// connects to every phone that arrives and publishes "Connected" with the
// connected iPhone as data (iPhone::ToVariant), and "Disconnected" with that
// same object when it leaves. A phone that cannot be connected, or that leaves
// while it is being connected, is never published.
//
// Connecting takes a few hundred milliseconds of pauses, so it runs on a
// framework thread of the watcher's own, one phone at a time in the order the
// library reported them, and every call that asks a phone is made off the
// window's thread while that thread waits parked; the event loop never waits
// for a phone. One watcher per
// process: every operation is static, and its one subject is what observers
// receive.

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
  iPhoneConnectionListener() = default;

  // Registers `observer` for `eventName` ("Connected" or "Disconnected") with
  // the watcher's subject and starts listening when the watcher is not
  // listening. (It takes the observer by value so that it stands beside the
  // subject's own AddObserver instead of overriding it.)
  static void AddObserver(std::shared_ptr<IObserver> observer, const QString& eventName);
  // Keeps `access` for the phones made from now on; subscribes unless listening.
  static void ListenForEvents(iPhone::FileSystemAccess access);
  static bool IsListening();
  // The connected phones in order of arrival; the watcher's own list.
  static const std::vector<std::shared_ptr<iPhone>>& Connections();
  static void StopListeningForEvents();
  // True while arrivals or departures wait to be handled or one is being handled.
  static bool IsBusy();
  // At the quit: stops listening and ends the watcher's own thread where it
  // waits. A phone being connected is left to the thread that asks it, and
  // its answer is dropped. On the window's thread, outside the watcher's.
  static void End();

private:
  struct Message {
    std::int32_t deviceHandle;
    std::uint32_t code;
  };
  class Worker;

  static void DeficeNotificationCallback(AMDeviceNotificationCallbackInfo& info);
  static void Handle(const Message& message);
  static void Arrived(std::int32_t deviceHandle);
  static void Left(std::int32_t deviceHandle);
  static void Close(const std::shared_ptr<iPhone>& phone);
  // Takes a departure of `deviceHandle` that came while it was being connected.
  static bool TakePendingDeparture(std::int32_t deviceHandle);
  static std::shared_ptr<iPhone> _FindiPhone(std::int32_t deviceHandle);
  static void _RemoveiPhone(const std::shared_ptr<iPhone>& phone);
  static void Publish(const QString& eventName, const std::shared_ptr<iPhone>& phone);
};
