/*
 * Wraps one file on a phone as a seekable stream, where each operation is one call to the phone's
 * file service over a connection that Connection looks up from the phone each time. A stream is
 * either opened by path or adopts a file reference opened elsewhere. Close lets go of the
 * reference and zeroes it, so later calls from Dispose or the destructor send nothing more. The
 * static GetFileInfo reads a path's facts as texts and turns the type and size into numbers with
 * TypeOf and SizeOf; Length builds on it through the stream's own path.
 */
#include "iPhoneFile.h"

#include "PathHelper.h"
#include "iPhone.h"

#include <Exceptions.h>
#include <MobileDevice.h>
#include <QHash>
#include <cmath>
#include <limits>

namespace {

// Any text missing from the table gives Other.
std::int32_t TypeOf(const QString& text) {
  static const QHash<QString, std::int32_t> kTypes{{QStringLiteral("S_IFREG"), iPhoneFile::Regular},
                                                   {QStringLiteral("S_IFDIR"), iPhoneFile::Directory},
                                                   {QStringLiteral("S_IFBLK"), iPhoneFile::BlockDevice},
                                                   {QStringLiteral("S_IFCHR"), iPhoneFile::CharacterDevice},
                                                   {QStringLiteral("S_IFIFO"), iPhoneFile::Fifo},
                                                   {QStringLiteral("S_IFLNK"), iPhoneFile::SymbolicLink},
                                                   {QStringLiteral("S_IFMT"), iPhoneFile::FormatMask},
                                                   {QStringLiteral("S_IFSOCK"), iPhoneFile::Socket}};
  return kTypes.value(text, iPhoneFile::Other);
}

// A decimal text from the device; one that is no number, or none a file size
// (or a time in nanoseconds) can be, counts as 0.
std::int64_t SizeOf(const QString& text) {
  // "4096" comes straight through as 4096; "1.5e3" fails as an integer and is read as the double
  // 1500; "1e19" and "abc" both give 0.
  bool ok = false;
  const qlonglong whole = text.toLongLong(&ok);
  if (ok) return whole;
  const double value = text.toDouble(&ok);
  constexpr double kLimit = 9.2e18; // below 2^63, so the conversion is defined
  if (!ok || !std::isfinite(value) || std::fabs(value) >= kLimit) return 0;
  return static_cast<std::int64_t>(value);
}

} // namespace

iPhoneFile::iPhoneFile(std::shared_ptr<iPhone> phone, std::int64_t fileHandle, OpenMode mode)
    : _mode(mode), _fileHandle(fileHandle), _phone(std::move(phone)) {}

// Starts from a zero reference, so an open that leaves the handle at 0 makes Close send nothing.
iPhoneFile::iPhoneFile(std::shared_ptr<iPhone> phone, const QString& path, OpenMode mode)
    : iPhoneFile(std::move(phone), 0, mode) {
  // `_fileName` keeps the path as given, not resolved, and Length later passes it to GetFileInfo
  // unchanged.
  const QString resolved = RequireObject(_phone, "iPhoneFile: no phone")->FullPath(QStringLiteral("/"), path);
  _fileName = path;
  std::int64_t handle = 0;
  MobileDevice::AFCFileRefOpen(Connection(), resolved, _mode, 0, handle);
  _fileHandle = handle;
}

// A stream given up on the way out of a failed transfer still lets go of its
// file. Nothing may leave a destructor: a phone gone meanwhile, or a quit that
// refuses the close's log line once the file is let go, ends no program.
iPhoneFile::~iPhoneFile() {
  try {
    Close();
  } catch (const std::exception&) {
  }
}

// Fetched from the phone on every call rather than kept; it fails the operation when the stream
// has no phone.
std::int32_t iPhoneFile::Connection() const {
  return RequireObject(_phone, "iPhoneFile: no phone")->AFCHandle();
}

bool iPhoneFile::CanRead() const {
  return _mode == ReadOnly || _mode == ReadWrite;
}

bool iPhoneFile::CanWrite() const {
  return _mode == ReadWrite || _mode == WriteCreate;
}

std::int64_t iPhoneFile::Position() {
  std::int64_t position = 0;
  MobileDevice::AFCFileRefTell(Connection(), _fileHandle, position);
  return position;
}

void iPhoneFile::Position(std::int64_t value) {
  Seek(value, Begin);
}

void iPhoneFile::SetLength(std::int64_t length) {
  MobileDevice::AFCFileRefSetFileSize(Connection(), _fileHandle, static_cast<std::int32_t>(length));
}

std::int64_t iPhoneFile::Seek(std::int64_t offset, SeekOrigin origin) {
  MobileDevice::AFCFileRefSeek(Connection(), _fileHandle, static_cast<std::int32_t>(offset), origin);
  return offset;
}

void iPhoneFile::Dispose(bool disposing) {
  if (disposing) Close();
}

std::int32_t iPhoneFile::Read(QByteArray& buffer, std::int32_t offset, std::int32_t count) {
  // The sum is taken in qsizetype so it cannot overflow a 32-bit int: in a 12-byte buffer, 5 bytes
  // at offset 10 reach 15 and throw, while 2 bytes fit exactly.
  if (offset < 0 || count < 0 || qsizetype(offset) + count > buffer.size())
    throw OutOfBoundsException(QStringLiteral("iPhoneFile::Read: %1 bytes at %2 do not fit a buffer of %3")
                                   .arg(count)
                                   .arg(offset)
                                   .arg(buffer.size()));
  std::uint32_t length = static_cast<std::uint32_t>(count);
  const std::int32_t status =
      MobileDevice::AFCFileRefRead(Connection(), _fileHandle, buffer.data() + offset, length);
  // A failed read must not count as the bytes asked for, or a transfer would never end.
  if (status != 0 || length > static_cast<std::uint32_t>(count)) return 0;
  return static_cast<std::int32_t>(length);
}

void iPhoneFile::Write(const QByteArray& buffer, std::int32_t offset, std::int32_t count) {
  // Same bounds rule as Read; at offset 0 the whole buffer is handed over with `count`, otherwise
  // the `count` bytes from `offset` are cut out first.
  if (offset < 0 || count < 0 || qsizetype(offset) + count > buffer.size())
    throw OutOfBoundsException(QStringLiteral("iPhoneFile::Write: %1 bytes at %2 do not fit a buffer of %3")
                                   .arg(count)
                                   .arg(offset)
                                   .arg(buffer.size()));
  MobileDevice::AFCFileRefWrite(Connection(), _fileHandle, offset == 0 ? buffer : buffer.mid(offset, count),
                                count);
}

void iPhoneFile::Flush() {
  MobileDevice::AFCFlushData(Connection(), _fileHandle);
}

// Asks the device by path each time, not by file reference; a missing st_size gives 0 rather than
// an error.
std::int64_t iPhoneFile::Length() {
  const auto info = GetFileInfo();
  if (!info)
    throw NilObjectException(QStringLiteral("iPhoneFile: no file information for \"%1\"").arg(_fileName));
  return info->Size;
}

std::optional<iPhoneFileInfo> iPhoneFile::GetFileInfo() {
  return GetFileInfo(_phone, _fileName);
}

// A reference of 0 is never sent to the device, and zeroing it afterwards makes repeated calls do
// nothing.
void iPhoneFile::Close() {
  if (_fileHandle == 0) return;
  MobileDevice::AFCFileRefClose(Connection(), _fileHandle);
  _fileHandle = 0;
}

void iPhoneFile::Lock() {
  Lock(255);
}

void iPhoneFile::Lock(std::int32_t) {}

std::optional<iPhoneFileInfo> iPhoneFile::GetFileInfo(const std::shared_ptr<iPhone>& phone,
                                                      const QString& path) {
  // Fails at once without a phone; when the info open fails, the prepared Path and Name are
  // dropped.
  const std::int32_t connection = RequireObject(phone, "iPhoneFile: no phone")->AFCHandle();
  iPhoneFileInfo info;
  info.Path = path;
  info.Name = PathHelper::GetFileName(path);
  std::int32_t reference = 0;
  if (MobileDevice::AFCFileInfoOpen(connection, path, reference) != 0) return std::nullopt;
  // Every fact arrives as text; Size stays 0 without st_size, and Type stays Other without
  // st_ifmt.
  const QHash<QString, QString> facts = MobileDevice::ReadDictionary(reference);
  if (facts.contains(QStringLiteral("st_size"))) info.Size = SizeOf(facts.value(QStringLiteral("st_size")));
  // A time that is no number (or none after 1970) tells no version apart.
  if (const std::int64_t modified = SizeOf(facts.value(QStringLiteral("st_mtime"))); modified > 0)
    info.Modified = modified;
  if (facts.contains(QStringLiteral("st_ifmt"))) {
    info.Type = TypeOf(facts.value(QStringLiteral("st_ifmt")));
    // A link that the service can open as a directory is reported as Directory, and the probe is
    // closed again; any other link stays SymbolicLink.
    if (info.Type == SymbolicLink) {
      std::int32_t directory = 0;
      if (MobileDevice::AFCDirectoryOpen(connection, path.toUtf8(), directory) == 0) {
        info.Type = Directory;
        MobileDevice::AFCDirectoryClose(connection, directory);
      }
    }
  }
  return info;
}
