#pragma once
// The file system of an iPod mounted as a volume: ":"-separated paths that begin
// with the volume name, resolved through the volume table.

#include "DeviceFileSystem.h"

class StandardFileSystem : public DeviceFileSystem {
public:
  // Called with the total length first and the bytes copied so far second.
  using FileCopyProgressDelegate = std::function<void(std::uint64_t total, std::uint64_t copied)>;
  static constexpr std::int64_t kCopyChunk = 131072;

  StandardFileSystem(QString name, QString iTunesFolder, QString iPodControlFolder, QString artworkFolder,
                     QString photoFolder);
  StandardFileSystem(const FolderItem& volumeRoot, QString name, QString iTunesFolder,
                     QString iPodControlFolder, QString artworkFolder, QString photoFolder);
  StandardFileSystem(const StandardFileSystem& other);

  using DeviceFileSystem::CopyFileFromDevice;
  void CopyFileFromDevice(const QString& devicePath, const FolderHandle& folder, const QString& name,
                          std::uint64_t maxLength) override;
  std::shared_ptr<const ReadOnlyFile> OpenInPlace(const QString& devicePath,
                                                  std::uint64_t maxLength) override;
  std::vector<std::shared_ptr<DeviceFileSystem>> GetAllDevices() override;
  QString CombinePath(const QString& first, const QString& second) const override;
  FileBytes ReadIntoMemory(const QString& devicePath, std::uint64_t maxLength) override;
  bool FileExists(const QString& devicePath) override;
  QString NotRegularFile(const QString& devicePath) override;
  std::uint64_t GetFileLength(const QString& devicePath) override;
  QString iTunesFolderPath() const override;
  using DeviceFileSystem::iTunesFolderPath;
  QString DeviceName() override;
  QString iPodPathToFileSystemPath(const QString& databasePath, bool withRoot) const override;
  std::shared_ptr<IDeviceInfo> QueryDeviceInfo(const std::shared_ptr<::iPod>& device) override;
  QByteArray ReadFileFromDevice(const QString& devicePath) override;

  // This file system bound to `volumeRoot` when that volume is an iPod, else null.
  std::shared_ptr<DeviceFileSystem> GetDeviceByDrive(const FolderItem& volumeRoot);

  FileCopyProgressDelegate FileCopyProgress;

  // The volume name of a root folder item, as device paths begin with it.
  static QString VolumeNameOf(const FolderItem& volumeRoot);

protected:
  QString GetVolumeName(const FolderItem& item) const;

private:
  static bool IsiPod(const FolderItem& volumeRoot);
  // The local item of a device path; raises NilObjectException when it has none.
  static FolderItem Resolve(const QString& devicePath);
  // NotRegularFile, made where it is called.
  static QString Refusal(const QString& devicePath);
};
