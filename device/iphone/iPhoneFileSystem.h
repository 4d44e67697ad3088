#pragma once
// The file system of a phone: "/"-separated paths from the device root "/",
// every file operation handed to the connected iPhone, off the window's thread
// on the phone's lane (OffWindowThread with iPhone::Lane): a phone may stop
// answering. Make it with std::make_shared.

#include "iPhone.h"

#include <DeviceFileSystem.h>

class iPhoneFileSystem : public DeviceFileSystem {
public:
  iPhoneFileSystem();
  iPhoneFileSystem(QString name, QString iTunesFolder, QString iPodControlFolder, QString artworkFolder,
                   QString photoFolder);
  iPhoneFileSystem(std::shared_ptr<iPhone> phone, QString name, QString iTunesFolder,
                   QString iPodControlFolder, QString artworkFolder, QString photoFolder);

  // The operations that need the phone raise NilObjectException without one.
  using DeviceFileSystem::CopyFileFromDevice;
  void CopyFileFromDevice(const QString& devicePath, const FolderHandle& folder, const QString& name,
                          std::uint64_t maxLength) override;
  // One file system per connected phone; when the watcher is not listening it
  // listens for about 4 seconds, which needs a framework thread.
  std::vector<std::shared_ptr<DeviceFileSystem>> GetAllDevices() override;
  QString CombinePath(const QString& first, const QString& second) const override;
  FileBytes ReadIntoMemory(const QString& devicePath, std::uint64_t maxLength) override;
  // IOException when the file is not found and the phone does not answer.
  bool FileExists(const QString& devicePath) override;
  // Whether the phone still answers for its root folder.
  bool Answers();
  QString NotRegularFile(const QString& devicePath) override;
  std::optional<FileStamp> StampOf(const QString& devicePath) override;
  // NilObjectException for a path whose facts the phone cannot read.
  std::uint64_t GetFileLength(const QString& devicePath) override;
  // The phone's; null without one.
  std::shared_ptr<platform::DeviceLane> Lane() const override;
  QString iTunesFolderPath() const override;
  using DeviceFileSystem::iTunesFolderPath;
  QString DeviceName() override;
  QString iPodPathToFileSystemPath(const QString& databasePath, bool withRoot) const override;
  std::shared_ptr<IDeviceInfo> QueryDeviceInfo(const std::shared_ptr<::iPod>& device) override;
  QByteArray ReadFileFromDevice(const QString& devicePath) override;

  std::shared_ptr<iPhoneFileSystem> Clone() const;
  std::shared_ptr<iPhone> Phone() const { return _phone; }
  void CopyFileToDevice(const FolderItem& localFile, const QString& devicePath);

  // Told of an upload's progress (bytes so far, total).
  iPhone::FileCopyProgressDelegate FileCopyProgress;

private:
  void _phone_FileCopyProgress(std::uint64_t copied, std::uint64_t total);
  void Phone(std::shared_ptr<iPhone> phone) { _phone = std::move(phone); }
  std::shared_ptr<iPhone> RequirePhone() const;
  // What `call` makes of the phone, asked on the phone's lane.
  template <class F> auto AskPhone(F call) const;
  // The path as the phone is handed it: runs of "/" as one, since the device
  // paths this file system builds can double the separator ("//iTunes_Control/").
  static QString OnPhone(const QString& devicePath);

  std::shared_ptr<iPhone> _phone;
};
