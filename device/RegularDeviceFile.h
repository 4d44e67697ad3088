#pragma once
// One regular file of a mounted device, opened for reading without ever
// blocking (VolumeMount::Open finds it, refuses a named pipe, a device node, a
// socket or a folder with a message that says what it is, and opens it), and
// what is done with it: copied, read whole or handed over.

#include "HeldDescriptor.h"

#include <Exceptions.h>
#include <FolderHandle.h>
#include <FolderItem.h>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

class ReadOnlyFile;

class RegularDeviceFile {
public:
  // Told with the length of what is copied first and the bytes behind so far second.
  using Progress = std::function<void(std::uint64_t total, std::uint64_t copied)>;
  static constexpr std::uint64_t kWholeFile = std::numeric_limits<std::uint64_t>::max();

  // The regular file opened as `file` (O_NONBLOCK), `size` bytes long, found
  // at `nativePath`; failures name `shownPath` (the device path the user knows).
  RegularDeviceFile(HeldDescriptor file, std::uint64_t size, QString nativePath, QString shownPath);
  ~RegularDeviceFile();
  RegularDeviceFile(const RegularDeviceFile&) = delete;
  RegularDeviceFile& operator=(const RegularDeviceFile&) = delete;

  std::uint64_t Size() const { return _size; }

  // Copies the first `maxLength` bytes (all of a shorter file) into the file
  // `name` of `folder`, which stands under its name only once complete and is
  // readable by the user alone. Holes stay holes: only the
  // data the file holds is read and written, with the kernel's copy where the
  // two file systems allow it, in chunks of `chunk` bytes, each followed by
  // `progress` and a cooperative yield. The free space is checked first.
  void CopyTo(const FolderHandle& folder, const QString& name, std::uint64_t maxLength, std::int64_t chunk,
              const Progress& progress);
  // The whole file.
  QByteArray ReadAll();
  // The opened file, handed over for positional reads of its first
  // `maxLength` bytes (all of a shorter file); this object is done with it.
  std::shared_ptr<const ReadOnlyFile> HandOver(std::uint64_t maxLength);

  // "a named pipe", "a folder", ...: what a file of `mode` (st_mode bits) is, for a message.
  static QString KindOf(unsigned mode);
  // The refusal of `shownPath`, a file of `mode` that is no regular file.
  static IOException NotRegular(const QString& shownPath, unsigned mode);
  // "Cannot read "<shownPath>": <what `error` says>"
  static IOException Unreadable(const QString& shownPath, int error);

private:
  // Copies one extent; false when the kernel's copy is not available between the two files.
  bool KernelCopy(int out, std::int64_t offset, std::int64_t count, std::int64_t& copied);
  void PlainCopy(int out, std::int64_t offset, std::int64_t count, std::int64_t& copied,
                 const FolderItem& target);
  [[noreturn]] void ReadFailure(int error) const;

  QString _nativePath;
  QString _shownPath;
  int _fd = -1;
  std::uint64_t _size = 0;
  bool _kernelCopy = true;
};
