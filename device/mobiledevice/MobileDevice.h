#pragma once
// The program's only door to the mobile-device library. The library is loaded
// by path and every function is looked up by name at each call, so the program
// runs without it: a call whose function is missing returns -1 and calls
// nothing. Results are the library's own, passed on unchanged. Any thread: the
// calls that ask a phone are made off the window's thread. Those read no
// settings: they use the paths the window's thread read last, and once the
// quit has begun they are refused (QuitHasBegun) before they ask the library
// anything more.

#include "FolderItem.h"
#include "ManaStructs.h"
#include "WindowThread.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <cstdint>

class MobileDevice {
public:
  // Settings keys; the library's default is the real build beside the program.
  static const QString kLibrarySetting;
  static const QString kCoreFoundationSetting;
  // From the settings on the window's thread; on any other, as that thread read them last.
  static QString LibraryPath();
  static QString CoreFoundationPath();
  // Reads both on the window's thread for the calls other threads make next.
  static void ReadSettings();
  // Without a setting: the real build beside the program in `programFolder`,
  // else where the install puts it relative to the program, else in the build tree.
  static QString DefaultLibraryPath(const QString& programFolder);

  static inline std::intptr_t _notificationPtr = 0;

  // Device notifications.
  static std::int32_t AMDeviceNotificationSubscribe(const DeviceNotificationCallback* callback,
                                                    std::int32_t unused1, std::int32_t unused2,
                                                    std::int32_t unused3, std::intptr_t& notification);
  static std::int32_t AMDeviceNotificationSubscribe(const DeviceNotificationCallback* callback,
                                                    std::int32_t unused1, std::int32_t unused2,
                                                    std::int32_t unused3, AMDeviceNotification& notification);
  static std::int32_t AMDeviceNotificationUnsubscribe(std::intptr_t notification);
  static std::int32_t AMDeviceNotificationUnsubscribe();

  // Devices.
  static std::int32_t AMDeviceConnect(std::int32_t device);
  static std::int32_t AMDeviceIsPaired(std::int32_t device);
  static std::int32_t AMDeviceValidatePairing(std::int32_t device);
  static std::int32_t AMDeviceStartSession(std::int32_t device);
  // A string reference, 0 for none, -1 when the function is missing.
  static std::intptr_t AMDeviceCopyDeviceIdentifier(std::int32_t device);
  static std::intptr_t AMDeviceCopyValue_Int(std::int32_t device, std::int32_t domain, std::intptr_t key);
  // Empty when the device has no such value.
  static QString AMDeviceCopyValue(std::int32_t device, std::int32_t domain, const QString& key);
  static std::int32_t AMDeviceStartService(std::int32_t device, std::intptr_t service, std::int32_t& handle,
                                           std::int32_t unused);
  static std::int32_t AMDeviceStartService(std::int32_t device, const QString& service, std::int32_t& handle,
                                           std::int32_t unused);

  // File service.
  static std::int32_t AFCConnectionOpen(std::int32_t handle, std::int32_t ioTimeout, std::int32_t& conn);
  static std::int32_t AFCConnectionClose(std::int32_t& conn);
  static std::int32_t AFCDirectoryOpen(std::int32_t conn, const QByteArray& path, std::int32_t& dir);
  static std::int32_t AFCDirectoryRead(std::int32_t conn, std::int32_t dir, std::intptr_t& entry);
  // An empty name after the last entry.
  static std::int32_t AFCDirectoryRead(std::int32_t conn, std::int32_t dir, QString& name);
  static std::int32_t AFCDirectoryClose(std::int32_t conn, std::int32_t dir);
  static std::int32_t AFCDirectoryCreate(std::int32_t conn, const QString& path);
  static std::int32_t AFCRemovePath(std::int32_t conn, const QByteArray& path);
  static std::int32_t AFCRenamePath(std::int32_t conn, const QString& oldPath, const QString& newPath);
  static std::int32_t AFCFileInfoOpen(std::int32_t conn, const QString& path, std::int32_t& info);
  static std::int32_t AFCKeyValueRead(std::int32_t info, std::intptr_t& key, std::intptr_t& value);
  static std::int32_t AFCKeyValueClose(std::int32_t info);
  static std::int32_t AFCFileRefOpen(std::int32_t conn, const QString& path, std::int32_t mode,
                                     std::int32_t unknown, std::int64_t& file);
  static std::int32_t AFCFileRefClose(std::int32_t conn, std::int64_t file);
  static std::int32_t AFCFileRefRead(std::int32_t conn, std::int64_t file, char* buffer,
                                     std::uint32_t& length);
  static std::int32_t AFCFileRefWrite(std::int32_t conn, std::int64_t file, const QByteArray& data,
                                      std::int32_t length);
  static std::int32_t AFCFlushData(std::int32_t conn, std::int64_t file);
  static std::int32_t AFCFileRefSeek(std::int32_t conn, std::int64_t file, std::int32_t position,
                                     std::int32_t origin);
  static std::int32_t AFCFileRefTell(std::int32_t conn, std::int64_t file, std::int64_t& position);
  static std::int32_t AFCFileRefSetFileSize(std::int32_t conn, std::int64_t file, std::int32_t size);

  // Availability, messages, conversions and readers.
  static bool DllExists(const QString& functionName);
  static void DllNotInstalledMessage();
  static FolderItem GetMobileDeviceDllPathInfo();
  static std::intptr_t CFStringMakeConstantString(const QString& text);
  static std::intptr_t StringToCFString(const QString& text);
  static QByteArray StringToCString(const QString& text);
  // Reads a string the library copied out and hands it back; constants stay.
  static QString CFStringRefToString(std::intptr_t reference);
  // `withheld`: the bytes are a device identifier and stay out of the log.
  static QByteArray Ptr2String(std::int64_t address, std::int32_t length, bool withheld = false);
  static AMDeviceNotification Ptr2AMDeviceNotification(std::intptr_t address);
  static QHash<QString, QString> ReadDictionary(std::int32_t info);

  // Whether the value of `key` identifies a device or its owner.
  static bool IsIdentifyingKey(const QString& key);

private:
  // Hands a copied value back to the library once read; silent, like the read itself.
  static void ReleaseString(std::intptr_t reference);
  static void* Lookup(const QString& library, const char* name);
  template <class F> static F* Bind(const char* name) {
    return reinterpret_cast<F*>(Lookup(LibraryPath(), name));
  }
  // A call that asks a phone, which may never answer: made off the window's thread.
  template <class F> static F* BindDeviceCall(const char* name) {
    platform::RequireOffWindowThread(name);
    return Bind<F>(name);
  }
};
