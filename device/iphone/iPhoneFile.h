#pragma once
// A stream over one file of a phone, opened through the phone's file-service
// connection. Each operation is one call of the file service; none of them
// reports a device failure except Length. A failed read reports no bytes, so
// chunked transfers end at it and can tell a short copy from a whole one.

#include "iPhoneFileInfo.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class iPhone;

class iPhoneFile {
public:
  // Handed to the device unchanged as the file service's open mode.
  enum OpenMode : std::int32_t {
    ReadOnly = 1,
    // Read and write; the service creates the file when it is missing.
    ReadWrite = 2,
    // Write; the file is created or emptied.
    WriteCreate = 3,
  };
  enum FileType : std::int32_t {
    Other = 0,
    Regular = 1,
    Directory = 2,
    BlockDevice = 3,
    CharacterDevice = 4,
    Fifo = 5,
    SymbolicLink = 6,
    FormatMask = 7,
    Socket = 8,
  };
  enum SeekOrigin : std::int32_t { Begin = 0, Current = 1, End = 2 };

  iPhoneFile(std::shared_ptr<iPhone> phone, std::int64_t fileHandle, OpenMode mode);
  // Opens `path`, resolved against the device root. A file that cannot be
  // opened leaves the stream without a file reference; its reads give nothing.
  iPhoneFile(std::shared_ptr<iPhone> phone, const QString& path, OpenMode mode);
  iPhoneFile(const iPhoneFile&) = delete;
  iPhoneFile& operator=(const iPhoneFile&) = delete;
  virtual ~iPhoneFile();

  virtual bool CanRead() const;
  virtual bool CanSeek() const { return true; }
  virtual bool CanTimeout() const { return true; }
  virtual bool CanWrite() const;
  virtual std::int64_t Position();
  virtual void Position(std::int64_t value);
  virtual void SetLength(std::int64_t length);
  // Returns `offset` as given, not the resulting position.
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin);
  virtual void Dispose(bool disposing);
  // Reads up to `count` bytes into `buffer` at `offset`; the number read, 0 when
  // the device read fails. `buffer` must hold offset + count bytes.
  virtual std::int32_t Read(QByteArray& buffer, std::int32_t offset, std::int32_t count);
  // Writes `count` bytes of `buffer` from `offset`.
  virtual void Write(const QByteArray& buffer, std::int32_t offset, std::int32_t count);
  virtual void Flush();
  // The device's length of the file; NilObjectException when its facts cannot be read.
  virtual std::int64_t Length();
  virtual std::optional<iPhoneFileInfo> GetFileInfo();
  virtual void Close();
  virtual void Lock();
  virtual void Lock(std::int32_t value);

  // The facts of `path` (passed to the device unchanged); none when the device
  // cannot read them.
  static std::optional<iPhoneFileInfo> GetFileInfo(const std::shared_ptr<iPhone>& phone, const QString& path);

  std::int64_t FileHandle() const { return _fileHandle; }
  OpenMode Mode() const { return _mode; }

private:
  std::int32_t Connection() const;

  OpenMode _mode;
  std::int64_t _fileHandle = 0;
  std::shared_ptr<iPhone> _phone;
  QString _fileName;
};
