#pragma once
// One attached iPhone or iPod touch: the connection (pairing check, session,
// device values, file service) and whole-file operations on "/"-separated
// device paths over the file-service connection. Always owned by a
// std::shared_ptr (std::make_shared): its streams and file systems share it.
// Every call that asks the phone waits for it, and a phone may stop answering:
// its callers make them off the window's thread, on the phone's lane
// (OffWindowThread with Lane()), so the connection's state is read and changed
// from several threads. The values a connection attempt reads are read by
// others only once the attempt has returned to them.

#include "iPhoneFileInfo.h"

#include <DeviceLane.h>
#include <FolderHandle.h>
#include <FolderItem.h>
#include <QByteArray>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ConnectEventArgs;
class iPhoneFile;
class iPod;

class iPhone : public std::enable_shared_from_this<iPhone> {
public:
  // Bytes transferred so far, then the total.
  using FileCopyProgressDelegate = std::function<void(std::uint64_t copied, std::uint64_t total)>;
  enum FileSystemAccess : std::int32_t {
    // "com.apple.afc" only: the media part of the phone.
    MediaAccess = 0,
    // "com.apple.afc2" first, "com.apple.afc" when that is refused.
    FullAccessFirst = 1,
  };
  enum DirectoryItems : std::int32_t { AllItems = 0, FilesOnly = 1, DirectoriesOnly = 2 };
  enum TraceLevel : std::int32_t { TraceOff = 0, TraceCalls = 1, TraceAll = 2 };

  static constexpr std::int32_t kChunk = 524288;

  // Makes one connection attempt; IsConnected tells whether it succeeded.
  iPhone(std::int32_t deviceHandle, FileSystemAccess access);
  // The phone of `deviceHandle`, asked nothing yet: FirstConnection makes the
  // attempt of the other constructor, where the caller chooses (off the
  // window's thread, on the phone's lane).
  struct NotYetConnected {};
  iPhone(std::int32_t deviceHandle, FileSystemAccess access, NotYetConnected);
  iPhone(const iPhone&) = delete;
  iPhone& operator=(const iPhone&) = delete;
  virtual ~iPhone();

  // The whole connection sequence; true when the file-service connection is
  // open. A connection already open is closed first.
  virtual bool ConnectToDevice();
  virtual void CloseConnection();
  // The attempt the connecting constructor makes, for a phone made NotYetConnected.
  void FirstConnection();
  // When the phone last answered a call of a connection attempt, or the
  // attempt went on by itself (a pause between values), as Milliseconds()
  // tells time; 0 before any attempt. Any thread.
  std::int64_t LastSignOfWork() const { return _lastSign.load(std::memory_order_acquire); }
  // Where every call to this phone that a fiber hands off the window's thread
  // is made, one after the other, and counted.
  const std::shared_ptr<platform::DeviceLane>& Lane() const { return _lane; }

  virtual std::int32_t DeviceHandle() const { return _deviceHandle; }
  virtual QString DeviceId() const { return _uuid; }
  virtual QString FirmwareVersion() const { return _firmwareVersion; }
  virtual QString ProductVersion() const { return _productVersion; }
  virtual QString SerialNumber() const { return _serialNumber; }
  virtual QString DeviceName() const { return _deviceName; }
  // The kind of device ("iPhone", "iPod", "iPad"), read only for a phone
  // without a name; empty when it gave none.
  virtual QString DeviceClass() const { return _deviceClass; }
  virtual std::int32_t AFCHandle() const { return _afcHandle.load(); }
  bool IsConnected() const { return _isConnected; }
  // Whether the library still has the phone attached: it answers from where
  // phones attach, not from the notices of their departures, so a phone that
  // has left is told gone even before its departure reaches the watcher.
  // Asks the library: off the window's thread.
  virtual bool StillAttached() const;
  bool IsConnecting() const { return _isConnecting; }

  // `path` resolved against `base`: absolute, no empty, "." or ".." parts, never above the root.
  virtual QString FullPath(const QString& base, const QString& path) const;

  // These pass `path` to the device unchanged.
  virtual std::optional<iPhoneFileInfo> GetFileInfo(const QString& path);
  virtual bool ItemExists(const QString& path);
  virtual bool Exists(const QString& path);
  // NilObjectException when the facts of `path` cannot be read.
  virtual bool IsDirectory(const QString& path);

  // Copies a device file into `destination`, which appears only once the whole
  // file has arrived. NilObjectException when the device file's facts cannot be
  // read (nothing is created, on either side); IOException when the copy comes
  // out shorter than the device's length, when the path is no regular file (a
  // named pipe, a device node, a socket, a folder, a link: refused before it is
  // opened) or when the local disk has no room for it. True when it returns.
  virtual bool CopyFileFromDevice(const QString& devicePath, const FolderItem& destination);
  // The same for the first `maxLength` bytes of the file (all of a shorter one).
  virtual bool CopyFileFromDevice(const QString& devicePath, const FolderItem& destination,
                                  std::uint64_t maxLength);
  // The same into the file `name` of the held folder `folder`.
  virtual bool CopyFileFromDevice(const QString& devicePath, const FolderHandle& folder, const QString& name,
                                  std::uint64_t maxLength);
  // The whole file; the same failures as CopyFileFromDevice.
  virtual QByteArray ReadFileFromDevice(const QString& devicePath);
  virtual void CopyFileToDevice(const FolderItem& source, const QString& devicePath);

  virtual bool CreateDirectory(const QString& path);
  virtual bool Rename(const QString& oldPath, const QString& newPath);
  virtual void DeleteItem(const QString& path);
  virtual void DeleteFile(const QString& path);
  // None when not connected or when the directory cannot be opened. With
  // AllItems an entry whose facts cannot be read is listed as none; with the
  // other choices it raises NilObjectException.
  virtual std::optional<std::vector<std::optional<iPhoneFileInfo>>> GetItemsInDirectory(const QString& path,
                                                                                        DirectoryItems which);

  virtual void OnConnect(const ConnectEventArgs& args);
  virtual void OnDisconnect(const ConnectEventArgs& args);

  // The device object of this phone on an iPhone file system; reads the device
  // information and the photo database before it returns.
  virtual std::shared_ptr<iPod> ConvertToiPod();

  static bool IsMobileDeviceDllAvailable();

  TraceLevel GetTraceLevel() const { return _tracelevel; }
  void SetTraceLevel(TraceLevel value) { _tracelevel = value; }

  // How a phone travels in an event's data; as text it reads "iPhone@" and the
  // object's address, so two data values are equal as texts exactly when they
  // hold the same phone.
  static QVariant ToVariant(const std::shared_ptr<iPhone>& phone);
  // Null when `data` holds no phone.
  static std::shared_ptr<iPhone> FromVariant(const QVariant& data);

  FileCopyProgressDelegate FileCopyProgress;

  // Refuses with IOException, before it is opened, a path whose facts name
  // anything but a regular file; a missing file is left to whoever opens it.
  void RequireRegularFile(const QString& devicePath);

private:
  // `answer`, once it came: a sign that the phone works.
  template <class T> T Answered(T answer) {
    SignOfWork();
    return answer;
  }
  void SignOfWork();
  // The device value `key` (none: empty).
  QString Value(const QString& key);
  void PauseBetweenValues();
  bool StartFileService(std::int32_t& serviceHandle);
  // Reads `file` chunk by chunk into `sink` until `total` bytes came, a read
  // gives nothing or the sink refuses a chunk; the number of bytes the sink took.
  std::uint64_t ReadAll(iPhoneFile& file, std::uint64_t total,
                        const std::function<bool(const char*, std::int32_t)>& sink);
  void InternalDeleteDirectory(const QString& path);

  QString _directory = QStringLiteral("/");
  TraceLevel _tracelevel = TraceOff;
  FileSystemAccess _access = MediaAccess;
  QString _firmwareVersion;
  QString _productVersion;
  QString _serialNumber;
  QString _uuid;
  std::int32_t _deviceHandle = 0;
  std::atomic<bool> _isConnecting{false};
  std::atomic<bool> _isConnected{false};
  std::atomic<std::int32_t> _afcHandle{0};
  QString _deviceName;
  QString _deviceClass;
  std::atomic<std::int64_t> _lastSign{0};
  const std::shared_ptr<platform::DeviceLane> _lane;
};

Q_DECLARE_METATYPE(std::shared_ptr<iPhone>)
