/* The device and file-service interface of Snapwick's mobile-device library.
 *
 * Two builds export it: libSnapwickMobileDevice.so talks to real phones through
 * libimobiledevice; libSnapwickMobileDeviceSim.so serves local folders as phones.
 * The program never links either: it loads one by path and binds every function
 * by name, so this header is only shared by the two builds and the tests.
 *
 * Handles (device, service, connection, directory, file information) are 32-bit
 * tokens that the library hands out; 0 is never a valid token. File references
 * are 64-bit tokens. Texts, entry pointers and the notification record are
 * addresses and therefore pointer-wide. Every function answers 0 for success
 * unless its comment says otherwise. */
#ifndef SNAPWICK_MOBILE_DEVICE_H
#define SNAPWICK_MOBILE_DEVICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define SMD_EXPORT __attribute__((visibility("default")))

/* Messages of the notification callback. */
enum { SMD_DEVICE_CONNECTED = 1, SMD_DEVICE_DISCONNECTED = 2 };

/* The record whose address the notification callback receives. */
typedef struct __attribute__((packed)) {
  uint32_t deviceHandle;
  uint32_t messageCode;
} SmdNotificationInfo;

/* The record behind a subscription. Only the library gives the fields meaning:
 * unknown0 is the subscription's serial number, callback is 1 when a callback
 * was given, the others echo the three unused arguments. */
typedef struct __attribute__((packed)) {
  int32_t unknown0;
  int32_t unknown1;
  int32_t unknown2;
  int32_t callback;
  int32_t unknown3;
} SmdNotification;

/* A string object: the length byte at offset 8, the bytes from offset 9, then a
 * zero byte. Values longer than 255 bytes are cut at a character boundary. */
typedef struct SmdString SmdString;

/* Called once per event from a thread of the library, never concurrently. */
typedef void (*SmdNotificationCallback)(SmdNotificationInfo* info);

SMD_EXPORT int32_t AMDeviceNotificationSubscribe(SmdNotificationCallback callback, int32_t unused1,
                                                 int32_t unused2, int32_t unused3,
                                                 SmdNotification** notification);
SMD_EXPORT int32_t AMDeviceNotificationUnsubscribe(SmdNotification* notification);

SMD_EXPORT int32_t AMDeviceConnect(uint32_t device);
/* Non-zero only for a phone with a stored pair record. */
SMD_EXPORT int32_t AMDeviceIsPaired(uint32_t device);
SMD_EXPORT int32_t AMDeviceValidatePairing(uint32_t device);
/* 0 for a started session, 1 for every failure; never pairs a phone. */
SMD_EXPORT int32_t AMDeviceStartSession(uint32_t device);
/* A new string object (release with CFRelease), or null. Null too once the
 * device has left, whether or not its departure has been announced yet: the
 * library asks where devices attach, not its own notices. */
SMD_EXPORT SmdString* AMDeviceCopyDeviceIdentifier(uint32_t device);
/* A new string object (release with CFRelease), or null when there is no value.
 * Domain 0 is the device's main domain; other domains have no values. */
SMD_EXPORT SmdString* AMDeviceCopyValue(uint32_t device, int32_t domain, const SmdString* key);
SMD_EXPORT int32_t AMDeviceStartService(uint32_t device, const SmdString* service, uint32_t* handle,
                                        int32_t unused);

SMD_EXPORT int32_t AFCConnectionOpen(uint32_t serviceHandle, int32_t ioTimeout, uint32_t* connection);
SMD_EXPORT int32_t AFCConnectionClose(uint32_t connection);
SMD_EXPORT int32_t AFCDirectoryOpen(uint32_t connection, const char* path, uint32_t* directory);
/* *entry: the next name, valid until the next read or the close; null after the last. */
SMD_EXPORT int32_t AFCDirectoryRead(uint32_t connection, uint32_t directory, const char** entry);
SMD_EXPORT int32_t AFCDirectoryClose(uint32_t connection, uint32_t directory);
SMD_EXPORT int32_t AFCDirectoryCreate(uint32_t connection, const char* path);
SMD_EXPORT int32_t AFCRemovePath(uint32_t connection, const char* path);
SMD_EXPORT int32_t AFCRenamePath(uint32_t connection, const char* oldPath, const char* newPath);
SMD_EXPORT int32_t AFCFileInfoOpen(uint32_t connection, const char* path, uint32_t* info);
/* *key and *value: valid until the next read or the close; both null after the last pair. */
SMD_EXPORT int32_t AFCKeyValueRead(uint32_t info, const char** key, const char** value);
SMD_EXPORT int32_t AFCKeyValueClose(uint32_t info);
SMD_EXPORT int32_t AFCFileRefOpen(uint32_t connection, const char* path, int32_t mode, int32_t unused,
                                  int64_t* file);
SMD_EXPORT int32_t AFCFileRefClose(uint32_t connection, int64_t file);
/* *length: the bytes wanted before the call, the bytes read after it (0 on failure). */
SMD_EXPORT int32_t AFCFileRefRead(uint32_t connection, int64_t file, void* buffer, uint32_t* length);
SMD_EXPORT int32_t AFCFileRefWrite(uint32_t connection, int64_t file, const void* data, uint32_t length);
SMD_EXPORT int32_t AFCFlushData(uint32_t connection, int64_t file);
SMD_EXPORT int32_t AFCFileRefSeek(uint32_t connection, int64_t file, int32_t position, int32_t origin);
SMD_EXPORT int32_t AFCFileRefTell(uint32_t connection, int64_t file, int64_t* position);
SMD_EXPORT int32_t AFCFileRefSetFileSize(uint32_t connection, int64_t file, int32_t size);

/* Constant strings: the same text always gives the same object, never freed. */
SMD_EXPORT SmdString* __CFStringMakeConstantString(const char* text);
/* Releases a string object that a Copy function returned; constants are kept. */
SMD_EXPORT void CFRelease(const void* object);

/* Only the simulated build exports these. A folder holds one simulated phone:
 * "values" (lines "Key=Value"; lines starting "!" script results, see
 * sim/SimDevice.h) and "root" (the phone's file system). Arrivals and
 * departures are announced from the library's event thread, in order. */
SMD_EXPORT uint32_t SnapwickSimAttach(const char* deviceFolder);
SMD_EXPORT int32_t SnapwickSimDetach(uint32_t device);
/* From now on the file-service calls of `device` on paths that begin with
 * `path` ("" for every path; a read goes by the path its file was opened at)
 * wait, as a phone's service that stops answering, until SnapwickSimRelease or
 * until the device is detached. A phone whose values file scripts "!HoldAt"
 * has one of its device calls held the same way from its attach on. */
SMD_EXPORT int32_t SnapwickSimHold(uint32_t device, const char* path);
SMD_EXPORT int32_t SnapwickSimRelease(uint32_t device);
/* While `held` is non-zero, arrivals and departures are not announced, as
 * when the library's news of a device comes late; once let go (0), those kept
 * back are announced, in order. A departure takes the device away at once
 * all the same: its calls fail, and AMDeviceCopyDeviceIdentifier gives null. */
SMD_EXPORT int32_t SnapwickSimHoldEvents(int32_t held);
/* How many calls of `device` wait now. */
SMD_EXPORT int32_t SnapwickSimHeldCalls(uint32_t device);
/* From now on the library's thread starts numbered `first` (from 1) and the
 * `count` - 1 after it fail as a refused start would (count 0: every one from
 * `first` on); first 0 lets every start go ahead again. */
SMD_EXPORT void SnapwickSimRefuseThreadStarts(int32_t first, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
