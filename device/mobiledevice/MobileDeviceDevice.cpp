// The device and notification calls.

#include "AppServices.h"
#include "GlobalPointerAndMemoryBlockMethods.h"
#include "Logger.h"
#include "MobileDevice.h"

namespace {
// Name for the result in the subscribe log; the device calls further down write no log at all.
const QString kRet = QStringLiteral("ret");
}

std::int32_t MobileDevice::AMDeviceNotificationSubscribe(const DeviceNotificationCallback* callback,
                                                         std::int32_t unused1, std::int32_t unused2,
                                                         std::int32_t unused3, std::intptr_t& notification) {
  std::int32_t result = -1;
  if (DllExists(QStringLiteral("AMDeviceNotificationSubscribe"))) {
    // Bound with Bind rather than BindDeviceCall, so subscribing is not held to the
    // off-window-thread check that every device query gets.
    auto* subscribe = Bind<decltype(::AMDeviceNotificationSubscribe)>("AMDeviceNotificationSubscribe");
    SmdNotification* record = reinterpret_cast<SmdNotification*>(notification);
    // The caller's value seeds the record pointer that the library fills in; a null callback is
    // passed on as a null native entry.
    result = subscribe(callback ? callback->NativeEntry() : nullptr, unused1, unused2, unused3, &record);
    notification = reinterpret_cast<std::intptr_t>(record);
    // Only a successful subscription is kept, for the unsubscribe overload that takes no argument.
    if (result == 0) _notificationPtr = notification;
  } else {
    // When the function is missing, the not-installed message is also shown, which the device
    // queries below do not do.
    DllNotInstalledMessage();
  }
  if (Logger::mLoggingOn) App().SleepCurrentThread(5000);
  Logger::WriteLog(
      QStringLiteral("MobileDevice.AMDeviceNotificationSubscribe"), false,
      QVariantList{QStringLiteral("callback"), QStringLiteral("not logged"), QStringLiteral("unused1"),
                   unused1, QStringLiteral("unused2"), unused2, QStringLiteral("unused3"), unused3,
                   QStringLiteral("am_device_notification_ptr"), qint64(notification), kRet, result});
  return result;
}

std::int32_t MobileDevice::AMDeviceNotificationSubscribe(const DeviceNotificationCallback* callback,
                                                         std::int32_t unused1, std::int32_t unused2,
                                                         std::int32_t unused3,
                                                         AMDeviceNotification& notification) {
  // -1 marks "not set": if the function is missing, the call leaves it at -1 and notification
  // stays as the caller passed it.
  std::intptr_t pointer = -1;
  const std::int32_t status = AMDeviceNotificationSubscribe(callback, unused1, unused2, unused3, pointer);
  // A null record is never read, whatever the status says.
  if (status == 0 && pointer != -1 && pointer != 0) notification = Ptr2AMDeviceNotification(pointer);
  return status;
}

std::int32_t MobileDevice::AMDeviceNotificationUnsubscribe(std::intptr_t notification) {
  if (!DllExists(QStringLiteral("AMDeviceNotificationUnsubscribe"))) {
    DllNotInstalledMessage();
    return -1;
  }
  auto* unsubscribe = Bind<decltype(::AMDeviceNotificationUnsubscribe)>("AMDeviceNotificationUnsubscribe");
  return unsubscribe(reinterpret_cast<SmdNotification*>(notification));
}

std::int32_t MobileDevice::AMDeviceNotificationUnsubscribe() {
  // With nothing subscribed this returns 0 without asking the library; the stored pointer is
  // cleared only on success, so a failed unsubscribe can be tried again with the same record.
  if (_notificationPtr == 0) return 0;
  const std::int32_t status = AMDeviceNotificationUnsubscribe(_notificationPtr);
  if (status == 0) _notificationPtr = 0;
  return status;
}

std::int32_t MobileDevice::AMDeviceConnect(std::int32_t device) {
  // A missing function gives -1 with no message and no log, unlike the notification calls above.
  if (!DllExists(QStringLiteral("AMDeviceConnect"))) return -1;
  return BindDeviceCall<decltype(::AMDeviceConnect)>("AMDeviceConnect")(static_cast<std::uint32_t>(device));
}

std::int32_t MobileDevice::AMDeviceIsPaired(std::int32_t device) {
  if (!DllExists(QStringLiteral("AMDeviceIsPaired"))) return -1;
  return BindDeviceCall<decltype(::AMDeviceIsPaired)>("AMDeviceIsPaired")(static_cast<std::uint32_t>(device));
}

std::int32_t MobileDevice::AMDeviceValidatePairing(std::int32_t device) {
  if (!DllExists(QStringLiteral("AMDeviceValidatePairing"))) return -1;
  return BindDeviceCall<decltype(::AMDeviceValidatePairing)>("AMDeviceValidatePairing")(
      static_cast<std::uint32_t>(device));
}

std::int32_t MobileDevice::AMDeviceStartSession(std::int32_t device) {
  if (!DllExists(QStringLiteral("AMDeviceStartSession"))) return -1;
  return BindDeviceCall<decltype(::AMDeviceStartSession)>("AMDeviceStartSession")(static_cast<std::uint32_t>(device));
}

std::intptr_t MobileDevice::AMDeviceCopyDeviceIdentifier(std::int32_t device) {
  // -1 marks a missing function and stays distinct from 0, which stands for no identifier.
  if (!DllExists(QStringLiteral("AMDeviceCopyDeviceIdentifier"))) return -1;
  auto* copy = BindDeviceCall<decltype(::AMDeviceCopyDeviceIdentifier)>("AMDeviceCopyDeviceIdentifier");
  return reinterpret_cast<std::intptr_t>(copy(static_cast<std::uint32_t>(device)));
}

std::intptr_t MobileDevice::AMDeviceCopyValue_Int(std::int32_t device, std::int32_t domain,
                                                  std::intptr_t key) {
  if (!DllExists(QStringLiteral("AMDeviceCopyValue"))) return -1;
  auto* copy = BindDeviceCall<decltype(::AMDeviceCopyValue)>("AMDeviceCopyValue");
  return reinterpret_cast<std::intptr_t>(
      copy(static_cast<std::uint32_t>(device), domain, reinterpret_cast<const SmdString*>(key)));
}

QString MobileDevice::AMDeviceCopyValue(std::int32_t device, std::int32_t domain, const QString& key) {
  const std::intptr_t value = AMDeviceCopyValue_Int(device, domain, StringToCFString(key));
  // 0 means no value and -1 a missing function; both return an empty string, and there is nothing
  // to release.
  if (value == 0 || value == -1) return {};
  // The record keeps its length in one byte at offset 8 and its text from offset 9: a length byte
  // of 5 means the bytes from value+9 through value+13, and no more than 255 bytes can ever be
  // read.
  const std::uint8_t length = GlobalPointerAndMemoryBlockMethods::GetMemoryBlock(value).UInt8Value(8);
  // IsIdentifyingKey keeps identifier values out of the log while they are still returned to the
  // caller.
  const QByteArray bytes = length == 0 ? QByteArray() : Ptr2String(value + 9, length, IsIdentifyingKey(key));
  // Released only after the read, since the text read above lies in this record; a length of 0
  // still reaches this release.
  ReleaseString(value);
  return QString::fromUtf8(bytes);
}

std::int32_t MobileDevice::AMDeviceStartService(std::int32_t device, std::intptr_t service,
                                                std::int32_t& handle, std::int32_t unused) {
  if (!DllExists(QStringLiteral("AMDeviceStartService"))) return -1;
  auto* start = BindDeviceCall<decltype(::AMDeviceStartService)>("AMDeviceStartService");
  // Seeded with the caller's handle, which comes back unchanged if the library leaves it
  // unwritten.
  std::uint32_t out = static_cast<std::uint32_t>(handle);
  const std::int32_t result =
      start(static_cast<std::uint32_t>(device), reinterpret_cast<const SmdString*>(service), &out, unused);
  handle = static_cast<std::int32_t>(out);
  return result;
}

std::int32_t MobileDevice::AMDeviceStartService(std::int32_t device, const QString& service,
                                                std::int32_t& handle, std::int32_t unused) {
  // The service name goes through StringToCFString, and the pointer overload then makes the call,
  // including its missing-function check.
  return AMDeviceStartService(device, StringToCFString(service), handle, unused);
}
