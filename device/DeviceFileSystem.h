#pragma once
// The database readers' only door to device files: the device's folder layout,
// device paths in the file system's own form, and existence, length, reading
// and copying of device files. The databases see it as the record core's
// DeviceFiles. Never made by itself; see its kinds.

#include <DeviceFiles.h>
#include <FolderItem.h>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class IDeviceInfo;
class iPod;

class DeviceFileSystem : public DeviceFiles, public std::enable_shared_from_this<DeviceFileSystem> {
public:
  virtual ~DeviceFileSystem() = default;

  bool ParseDbFilesLocally() const override { return _parseDBFilesLocally; }
  virtual void ParseDBFilesLocally(bool value) { _parseDBFilesLocally = value; }

  // Copies a device file into `localFile`, replacing it only once the whole file
  // has arrived; a short copy raises IOException and leaves nothing behind.
  // Only regular files are copied: anything else (a named pipe, a device node,
  // a socket, a folder) is refused with IOException before it is opened, and so
  // is a copy that the local disk has no room for.
  void CopyFileFromDevice(const QString& devicePath, const FolderItem& localFile) override;
  // The same for the first `maxLength` bytes of the file (all of a shorter one).
  void CopyFileFromDevice(const QString& devicePath, const FolderItem& localFile,
                          std::uint64_t maxLength) override;
  // The copy is made in the held folder `folder`, readable by the user alone:
  // whatever is put in that folder's place meanwhile, it lands nowhere else.
  void CopyFileFromDevice(const QString& devicePath, const FolderHandle& folder, const QString& name,
                          std::uint64_t maxLength) override;
  virtual std::vector<std::shared_ptr<DeviceFileSystem>> GetAllDevices();
  QString CombinePath(const QString& first, const QString& second) const override;
  FileBytes ReadIntoMemory(const QString& devicePath, std::uint64_t maxLength) override;
  bool FileExists(const QString& devicePath) override;
  QString NotRegularFile(const QString& devicePath) override;
  std::uint64_t GetFileLength(const QString& devicePath) override;
  QString iTunesFolderPath() const override;
  virtual void iTunesFolderPath(const QString& path) { _iTunesFolderPath = path; }
  virtual QString DeviceName();
  // A ":"-separated path stored in a device database, in this file system's form.
  QString iPodPathToFileSystemPath(const QString& databasePath, bool withRoot) const override;
  virtual std::shared_ptr<IDeviceInfo> QueryDeviceInfo(const std::shared_ptr<::iPod>& device);
  QString PhotoDBPath() const override;
  QString PhotoFolderPath() const override;
  virtual QByteArray ReadFileFromDevice(const QString& devicePath);

  // The device root: the volume name of a mounted iPod, "/" for a phone.
  QString DriveLetter;
  // The device object that owns this file system (set by the device object).
  std::weak_ptr<::iPod> iPod;
  bool FailSafeMode = false;

protected:
  DeviceFileSystem(QString name, QString iTunesFolder, QString iPodControlFolder, QString artworkFolder,
                   QString photoFolder);
  DeviceFileSystem(const DeviceFileSystem& other);
  // Copies the layout and the local-parse switch into `target`, which keeps its
  // own root, device object and fail-safe switch.
  void Clone(DeviceFileSystem& target) const;

  // CombinePath with a given separator; used by both kinds.
  static QString JoinPath(const QString& first, const QString& second, const QString& separator);

  bool _parseDBFilesLocally = false;
  QString _name;
  QString _iTunesFolderPath;
  QString _iPodControlFolderPath;
  QString _artworkFolderPath;
  QString _photoFolderPath;
};
