#pragma once
// The device's files as its databases reach them: device paths in the file
// system's own form, existence and length, copies to local files, and reads
// in place where the file system allows them. The device file system
// implements it; a database reads nothing of a device but through it.

#include <FolderHandle.h>
#include <FolderItem.h>
#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

class ReadOnlyFile;
namespace platform {
class DeviceLane;
}

class DeviceFiles {
public:
  virtual ~DeviceFiles() = default;

  static constexpr std::uint64_t kWholeFile = std::numeric_limits<std::uint64_t>::max();

  // Whether database files are copied to a local file before they are parsed.
  virtual bool ParseDbFilesLocally() const = 0;
  // Copies a device file (its first `maxLength` bytes) into `localFile`, which
  // stands under its name only once complete; IOException when it cannot be.
  virtual void CopyFileFromDevice(const QString& devicePath, const FolderItem& localFile) = 0;
  virtual void CopyFileFromDevice(const QString& devicePath, const FolderItem& localFile,
                                  std::uint64_t maxLength) = 0;
  // A device file's first `maxLength` bytes (all of a shorter one), read once
  // into memory, which `Owner` keeps alive: a database is parsed from there,
  // never on the device, and needs no copy on the local disk. Only a regular
  // file is read; anything else raises IOException, as a failed read does.
  // `GiveBack`, where the memory can be given back piecemeal, gives back the
  // memory of the bytes before an offset, which then read as zeros: for a
  // reader that reads the file once from its start and keeps no view of it.
  struct FileBytes {
    QByteArray Bytes;
    std::shared_ptr<const void> Owner;
    std::function<void(std::int64_t)> GiveBack;
  };
  virtual FileBytes ReadIntoMemory(const QString& devicePath, std::uint64_t maxLength) = 0;
  // The same into the file `name` of the held folder `folder`.
  virtual void CopyFileFromDevice(const QString& devicePath, const FolderHandle& folder, const QString& name,
                                  std::uint64_t maxLength) = 0;
  // A device file opened for positional reads of no more than its first
  // `maxLength` bytes, where the file system gives them (a mounted volume);
  // null where device files can only be copied (a phone). IOException when
  // it cannot be opened, and for anything but a regular file.
  virtual std::shared_ptr<const ReadOnlyFile> OpenInPlace(const QString& devicePath,
                                                          std::uint64_t maxLength) {
    return nullptr;
  }
  virtual bool FileExists(const QString& devicePath) = 0;
  // What tells one version of a device file from the next: its length and
  // the time it was last changed (in nanoseconds), as the device tells them.
  struct FileStamp {
    std::uint64_t Size = 0;
    std::int64_t Modified = 0;
    bool operator==(const FileStamp&) const = default;
  };
  // None where the file system cannot tell them, or for anything but a regular
  // file: a local copy of such a file serves none but the caller that made it.
  virtual std::optional<FileStamp> StampOf(const QString& devicePath) { return std::nullopt; }
  // Why what stands at `devicePath` is not read: empty for a regular file (or
  // for nothing at all), else the refusal in words (a folder, a named pipe...).
  virtual QString NotRegularFile(const QString& devicePath) = 0;
  virtual std::uint64_t GetFileLength(const QString& devicePath) = 0;
  // Where the device's calls are made and counted, shared by every reader of
  // the device (DeviceLane); null where the file system has none.
  virtual std::shared_ptr<platform::DeviceLane> Lane() const { return nullptr; }

  // Two path texts with exactly one separator at the seam.
  virtual QString CombinePath(const QString& first, const QString& second) const = 0;
  virtual QString iTunesFolderPath() const = 0;
  virtual QString PhotoDBPath() const = 0;
  virtual QString PhotoFolderPath() const = 0;
  // A ":"-separated path stored in a device database, in the file system's form.
  virtual QString iPodPathToFileSystemPath(const QString& databasePath, bool withRoot) const = 0;
  // `devicePath` as the user knows it, for what a person reads: the path of
  // the file on the computer where the device is a mounted volume.
  virtual QString ShownPath(const QString& devicePath) const { return devicePath; }
};
