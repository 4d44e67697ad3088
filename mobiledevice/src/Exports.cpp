// The exported C functions: argument checks, the subscription record, string
// objects, and the listings behind directory and file-information handles.
// Everything else is the backend's.

#include "Backend.h"
#include "HandleTable.h"
#include "Notifier.h"
#include "Status.h"
#include "StringObject.h"

#include <mutex>

using namespace smd;

namespace {

// A directory's names taken whole when its handle opens; `next` indexes the next name handed out.
struct Listing {
  std::vector<std::string> names;
  std::size_t next = 0;
};

// A file's information pairs taken whole when its handle opens; `next` indexes the next pair
// handed out.
struct InfoList {
  KeyValues pairs;
  std::size_t next = 0;
};

// At most one subscription exists at a time; `serial` numbers each new one.
struct Library {
  Notifier notifier;
  std::mutex subscriptionMutex;
  SmdNotification* subscription = nullptr;
  std::int32_t serial = 0;
  HandleTable<Listing> directories;
  HandleTable<InfoList> infos;
};

Library& Lib() {
  // Never destroyed: an event thread may still be winding down at exit.
  static auto* library = new Library;
  return *library;
}

} // namespace

extern "C" {

int32_t AMDeviceNotificationSubscribe(SmdNotificationCallback callback, int32_t unused1, int32_t unused2,
                                      int32_t unused3, SmdNotification** notification) {
  if (!notification) return kBadArgument;
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.subscriptionMutex);
  if (lib.subscription) return kExists;
  // The notifier starts before backend events, so the devices StartEvents announces at once
  // already have a notifier to post to.
  if (const std::int32_t started = lib.notifier.Start(callback); started != kOk) return started;
  std::int32_t status = TheBackend().StartEvents(
      [&lib](std::uint32_t device, std::uint32_t message) { lib.notifier.Post(device, message); });
  // On failure the notifier is stopped and no subscription is recorded, so a later subscribe can
  // try again.
  if (status != kOk) {
    lib.notifier.Stop();
    return status;
  }
  // The record keeps the serial, the caller's three extra arguments as given, and 1 for a non-null
  // callback.
  lib.subscription = new SmdNotification{++lib.serial, unused1, unused2, callback ? 1 : 0, unused3};
  *notification = lib.subscription;
  return kOk;
}

int32_t AMDeviceNotificationUnsubscribe(SmdNotification* notification) {
  Library& lib = Lib();
  std::lock_guard<std::mutex> lock(lib.subscriptionMutex);
  // Only the current subscription record is accepted.
  if (!notification || notification != lib.subscription) return kBadHandle;
  // Backend events stop before the notifier does, so nothing new is posted while it stops.
  TheBackend().StopEvents();
  lib.notifier.Stop();
  delete lib.subscription;
  lib.subscription = nullptr;
  return kOk;
}

int32_t AMDeviceConnect(uint32_t device) {
  return TheBackend().Connect(device);
}
int32_t AMDeviceIsPaired(uint32_t device) {
  return TheBackend().IsPaired(device) ? 1 : 0;
}
int32_t AMDeviceValidatePairing(uint32_t device) {
  return TheBackend().ValidatePairing(device);
}
int32_t AMDeviceStartSession(uint32_t device) {
  return TheBackend().StartSession(device);
}

SmdString* AMDeviceCopyDeviceIdentifier(uint32_t device) {
  auto id = TheBackend().DeviceIdentifier(device);
  return id ? NewString(*id, false) : nullptr;
}

SmdString* AMDeviceCopyValue(uint32_t device, int32_t domain, const SmdString* key) {
  // Only domain 0 is answered; any other domain gives null.
  if (domain != 0 || !IsString(key)) return nullptr;
  auto value = TheBackend().Value(device, StringBytes(key));
  return value ? NewString(*value, false) : nullptr;
}

int32_t AMDeviceStartService(uint32_t device, const SmdString* service, uint32_t* handle, int32_t) {
  if (!handle || !IsString(service)) return kBadArgument;
  return TheBackend().StartService(device, StringBytes(service), handle);
}

int32_t AFCConnectionOpen(uint32_t serviceHandle, int32_t, uint32_t* connection) {
  if (!connection) return kBadArgument;
  return TheBackend().ConnectionOpen(serviceHandle, connection);
}

int32_t AFCConnectionClose(uint32_t connection) {
  return TheBackend().ConnectionClose(connection);
}

// The listing is taken once here; later changes in the folder do not show in it. A failed listing
// makes no handle.
int32_t AFCDirectoryOpen(uint32_t connection, const char* path, uint32_t* directory) {
  if (!path || !directory) return kBadArgument;
  auto listing = std::make_shared<Listing>();
  std::int32_t status = TheBackend().ListDirectory(connection, path, listing->names);
  if (status != kOk) return status;
  *directory = Lib().directories.Add(std::move(listing));
  return kOk;
}

// The connection argument is ignored; the handle alone finds the listing. Past the last name, the
// entry is null with kOk.
int32_t AFCDirectoryRead(uint32_t, uint32_t directory, const char** entry) {
  if (!entry) return kBadArgument;
  auto listing = Lib().directories.Find(directory);
  if (!listing) return kBadHandle;
  // One reader per handle: the pointer stays valid until the next read or the close.
  *entry = listing->next < listing->names.size() ? listing->names[listing->next++].c_str() : nullptr;
  return kOk;
}

int32_t AFCDirectoryClose(uint32_t, uint32_t directory) {
  return Lib().directories.Remove(directory) ? kOk : kBadHandle;
}

int32_t AFCDirectoryCreate(uint32_t connection, const char* path) {
  return path ? TheBackend().MakeDirectory(connection, path) : kBadArgument;
}

int32_t AFCRemovePath(uint32_t connection, const char* path) {
  return path ? TheBackend().RemovePath(connection, path) : kBadArgument;
}

int32_t AFCRenamePath(uint32_t connection, const char* oldPath, const char* newPath) {
  return oldPath && newPath ? TheBackend().RenamePath(connection, oldPath, newPath) : kBadArgument;
}

int32_t AFCFileInfoOpen(uint32_t connection, const char* path, uint32_t* info) {
  if (!path || !info) return kBadArgument;
  auto list = std::make_shared<InfoList>();
  std::int32_t status = TheBackend().FileInfo(connection, path, list->pairs);
  if (status != kOk) return status;
  *info = Lib().infos.Add(std::move(list));
  return kOk;
}

int32_t AFCKeyValueRead(uint32_t info, const char** key, const char** value) {
  if (!key || !value) return kBadArgument;
  auto list = Lib().infos.Find(info);
  if (!list) return kBadHandle;
  // Past the last pair, both outputs are null with kOk.
  if (list->next >= list->pairs.size()) {
    *key = *value = nullptr;
    return kOk;
  }
  const auto& pair = list->pairs[list->next++];
  *key = pair.first.c_str();
  *value = pair.second.c_str();
  return kOk;
}

int32_t AFCKeyValueClose(uint32_t info) {
  return Lib().infos.Remove(info) ? kOk : kBadHandle;
}

int32_t AFCFileRefOpen(uint32_t connection, const char* path, int32_t mode, int32_t, int64_t* file) {
  if (!path || !file) return kBadArgument;
  return TheBackend().FileOpen(connection, path, mode, file);
}

int32_t AFCFileRefClose(uint32_t connection, int64_t file) {
  return TheBackend().FileClose(connection, file);
}

int32_t AFCFileRefRead(uint32_t connection, int64_t file, void* buffer, uint32_t* length) {
  // `length` is set to 0 on a null buffer and on any backend failure, as the Backend contract
  // asks.
  if (!length) return kBadArgument;
  if (!buffer) {
    *length = 0;
    return kBadArgument;
  }
  std::int32_t status = TheBackend().FileRead(connection, file, buffer, *length);
  if (status != kOk) *length = 0;
  return status;
}

int32_t AFCFileRefWrite(uint32_t connection, int64_t file, const void* data, uint32_t length) {
  // Null data is accepted when nothing is to be written.
  if (!data && length > 0) return kBadArgument;
  return TheBackend().FileWrite(connection, file, data, length);
}

// Writes reach the device when the write call returns; nothing is held back.
int32_t AFCFlushData(uint32_t, int64_t) {
  return kOk;
}

// The position arrives as 32 bits here and is widened for the backend.
int32_t AFCFileRefSeek(uint32_t connection, int64_t file, int32_t position, int32_t origin) {
  return TheBackend().FileSeek(connection, file, position, origin);
}

int32_t AFCFileRefTell(uint32_t connection, int64_t file, int64_t* position) {
  return position ? TheBackend().FileTell(connection, file, position) : kBadArgument;
}

int32_t AFCFileRefSetFileSize(uint32_t connection, int64_t file, int32_t size) {
  // A negative size is refused before the backend sees it.
  return size < 0 ? kBadArgument : TheBackend().FileTruncate(connection, file, size);
}

SmdString* __CFStringMakeConstantString(const char* text) {
  return text ? NewString(text, true) : nullptr;
}

void CFRelease(const void* object) {
  ReleaseString(object);
}

} // extern "C"
