// The file service of a real phone over libimobiledevice's AFC client.

#include "../src/Status.h"
#include "RealBackend.h"

namespace smd {
namespace {

// Copies a null-terminated array of C strings into a vector and frees the array. A null list gives
// an empty vector, so callers can pass the list even when the call failed.
std::vector<std::string> TakeList(char** list) {
  std::vector<std::string> items;
  for (char** item = list; item && *item; ++item)
    items.emplace_back(*item);
  if (list) afc_dictionary_free(list);
  return items;
}

} // namespace

// A null result means the token was closed or never handed out.
std::shared_ptr<RealBackend::Connection> RealBackend::Afc(std::uint32_t connection) const {
  return _connections.Find(connection);
}

// Resolves a file token for a call. The open file and the connection must both still exist, and
// the file must have been opened on that same connection; otherwise the result is kBadHandle. On
// success, afc and handle are filled in for the AFC call.
std::int32_t RealBackend::FileCall(std::uint32_t connection, std::int64_t file,
                                   std::shared_ptr<Connection>& afc, std::uint64_t& handle) const {
  auto open = _files.Find(file);
  afc = Afc(connection);
  if (!open || !afc || open->connection != connection) return kBadHandle;
  handle = open->handle;
  return kOk;
}

std::int32_t RealBackend::ListDirectory(std::uint32_t connection, const std::string& path,
                                        std::vector<std::string>& names) {
  auto afc = Afc(connection);
  if (!afc) return kBadHandle;
  char** list = nullptr;
  const afc_error_t error = afc_read_directory(afc->afc, path.c_str(), &list);
  // The list is taken and freed before the error is looked at, so a failed read leaks nothing;
  // names holds whatever came back, possibly nothing.
  names = TakeList(list);
  // The AFC code is returned unchanged; AFC_E_SUCCESS is 0, the interface's success value.
  return error;
}

std::int32_t RealBackend::MakeDirectory(std::uint32_t connection, const std::string& path) {
  auto afc = Afc(connection);
  return afc ? static_cast<std::int32_t>(afc_make_directory(afc->afc, path.c_str())) : kBadHandle;
}

std::int32_t RealBackend::RemovePath(std::uint32_t connection, const std::string& path) {
  auto afc = Afc(connection);
  return afc ? static_cast<std::int32_t>(afc_remove_path(afc->afc, path.c_str())) : kBadHandle;
}

std::int32_t RealBackend::RenamePath(std::uint32_t connection, const std::string& from,
                                     const std::string& to) {
  auto afc = Afc(connection);
  return afc ? static_cast<std::int32_t>(afc_rename_path(afc->afc, from.c_str(), to.c_str())) : kBadHandle;
}

std::int32_t RealBackend::FileInfo(std::uint32_t connection, const std::string& path, KeyValues& info) {
  auto afc = Afc(connection);
  if (!afc) return kBadHandle;
  char** list = nullptr;
  const afc_error_t error = afc_get_file_info(afc->afc, path.c_str(), &list);
  const std::vector<std::string> items = TakeList(list);
  // On failure info keeps its old contents; it is cleared only once a list has come back.
  if (error != AFC_E_SUCCESS) return error;
  info.clear();
  // Keys and values alternate; a key without its value is dropped.
  for (std::size_t i = 0; i + 1 < items.size(); i += 2)
    info.emplace_back(items[i], items[i + 1]);
  return kOk;
}

std::int32_t RealBackend::FileOpen(std::uint32_t connection, const std::string& path, std::int32_t mode,
                                   std::int64_t* file) {
  auto afc = Afc(connection);
  if (!afc) return kBadHandle;
  // Modes outside AFC's open modes, read-only through read-append, are refused before any request
  // reaches the phone.
  if (mode < AFC_FOPEN_RDONLY || mode > AFC_FOPEN_RDAPPEND) return kBadArgument;
  std::uint64_t handle = 0;
  const afc_error_t error =
      afc_file_open(afc->afc, path.c_str(), static_cast<afc_file_mode_t>(mode), &handle);
  if (error != AFC_E_SUCCESS) return error;
  auto open = std::make_shared<OpenFile>();
  open->connection = connection;
  open->handle = handle;
  *file = _files.Add(std::move(open));
  return kOk;
}

std::int32_t RealBackend::FileClose(std::uint32_t connection, std::int64_t file) {
  std::shared_ptr<Connection> afc;
  std::uint64_t handle = 0;
  if (std::int32_t status = FileCall(connection, file, afc, handle); status != kOk) return status;
  // The token is dropped before the close, so even a failed close leaves it invalid.
  _files.Remove(file);
  return afc_file_close(afc->afc, handle);
}

std::int32_t RealBackend::FileRead(std::uint32_t connection, std::int64_t file, void* buffer,
                                   std::uint32_t& length) {
  std::shared_ptr<Connection> afc;
  std::uint64_t handle = 0;
  if (std::int32_t status = FileCall(connection, file, afc, handle); status != kOk) return status;
  std::uint32_t got = 0;
  const afc_error_t error = afc_file_read(afc->afc, handle, static_cast<char*>(buffer), length, &got);
  // On failure, or when the library reports more bytes than were asked for, length becomes 0; it
  // never exceeds the size requested.
  length = error == AFC_E_SUCCESS && got <= length ? got : 0;
  return error;
}

std::int32_t RealBackend::FileWrite(std::uint32_t connection, std::int64_t file, const void* data,
                                    std::uint32_t length) {
  std::shared_ptr<Connection> afc;
  std::uint64_t handle = 0;
  if (std::int32_t status = FileCall(connection, file, afc, handle); status != kOk) return status;
  std::uint32_t done = 0;
  // AFC may accept fewer bytes than given, so the loop sends the rest until all length bytes are
  // done. A zero-byte write without an error gives kIoError, which stops the loop from spinning.
  while (done < length) {
    std::uint32_t wrote = 0;
    const afc_error_t error =
        afc_file_write(afc->afc, handle, static_cast<const char*>(data) + done, length - done, &wrote);
    if (error != AFC_E_SUCCESS) return error;
    if (wrote == 0) return kIoError;
    done += wrote;
  }
  return kOk;
}

std::int32_t RealBackend::FileSeek(std::uint32_t connection, std::int64_t file, std::int64_t position,
                                   std::int32_t origin) {
  std::shared_ptr<Connection> afc;
  std::uint64_t handle = 0;
  if (std::int32_t status = FileCall(connection, file, afc, handle); status != kOk) return status;
  // Checked after the handle, so a bad token is reported first. Origins 0 to 2 are the start, the
  // current position and the end.
  if (origin < 0 || origin > 2) return kBadArgument;
  const int whence = origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END;
  return afc_file_seek(afc->afc, handle, position, whence);
}

std::int32_t RealBackend::FileTell(std::uint32_t connection, std::int64_t file, std::int64_t* position) {
  std::shared_ptr<Connection> afc;
  std::uint64_t handle = 0;
  if (std::int32_t status = FileCall(connection, file, afc, handle); status != kOk) return status;
  std::uint64_t at = 0;
  const afc_error_t error = afc_file_tell(afc->afc, handle, &at);
  // *position is written only on success.
  if (error == AFC_E_SUCCESS) *position = static_cast<std::int64_t>(at);
  return error;
}

std::int32_t RealBackend::FileTruncate(std::uint32_t connection, std::int64_t file, std::int64_t size) {
  std::shared_ptr<Connection> afc;
  std::uint64_t handle = 0;
  if (std::int32_t status = FileCall(connection, file, afc, handle); status != kOk) return status;
  return afc_file_truncate(afc->afc, handle, static_cast<std::uint64_t>(size));
}

} // namespace smd
