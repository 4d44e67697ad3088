#pragma once
// The file system of an iPod mounted as a volume: ":"-separated paths that begin
// with the volume name. The volume is the one it was bound to when it was found
// (VolumeMount): every path is resolved from that mount's folder, and only
// a path that begins with that volume's name; a name that has moved to another
// volume since never leads there.

#include "DeviceFileSystem.h"
#include "VolumeMount.h"

#include <DeviceLane.h>
#include <optional>

class RegularDeviceFile;

class StandardFileSystem : public DeviceFileSystem {
public:
  // Called with the total length first and the bytes copied so far second.
  using FileCopyProgressDelegate = std::function<void(std::uint64_t total, std::uint64_t copied)>;
  static constexpr std::int64_t kCopyChunk = 131072;

  // Bound to no volume: it only finds devices (GetAllDevices) and builds paths;
  // reading from it raises NilObjectException.
  StandardFileSystem(QString name, QString iTunesFolder, QString iPodControlFolder, QString artworkFolder,
                     QString photoFolder);
  // Bound to the volume at `volumeRoot` (IOException when it is none).
  StandardFileSystem(const FolderItem& volumeRoot, QString name, QString iTunesFolder,
                     QString iPodControlFolder, QString artworkFolder, QString photoFolder);
  // The layout, bound to no volume.
  StandardFileSystem(const StandardFileSystem& other);
  ~StandardFileSystem() override;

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
  QString ShownPath(const QString& devicePath) const override;
  std::shared_ptr<IDeviceInfo> QueryDeviceInfo(const std::shared_ptr<::iPod>& device) override;
  QByteArray ReadFileFromDevice(const QString& devicePath) override;
  std::shared_ptr<platform::DeviceLane> Lane() const override { return _lane; }

  // This file system bound to `volumeRoot` when that volume is an iPod, else
  // null; IOException when the volume has gone meanwhile.
  std::shared_ptr<DeviceFileSystem> GetDeviceByDrive(const FolderItem& volumeRoot);

  // False once the volume it was bound to has gone or another file system
  // stands in its place (see VolumeMount::Attached), and without a volume.
  bool Attached() const;
  // The volume it is bound to; null without one.
  std::shared_ptr<const VolumeMount> Volume() const { return _mount; }

  FileCopyProgressDelegate FileCopyProgress;

  // The volume name of a root folder item, as device paths begin with it.
  static QString VolumeNameOf(const FolderItem& volumeRoot);

protected:
  QString GetVolumeName(const FolderItem& item) const;

private:
  bool IsiPod(const FolderItem& volumeRoot) const;
  void BindTo(const FolderItem& volumeRoot);
  // The bound volume; raises NilObjectException without one.
  std::shared_ptr<const VolumeMount> Mount(const QString& devicePath) const;
  static std::optional<QStringList> PartsOf(const VolumeMount& mount, const QString& devicePath);
  static NilObjectException Unresolved(const QString& shownPath);
  // `devicePath` as a path of the computer, below the volume's folder.
  static QString Shown(const VolumeMount& mount, const QString& devicePath);
  // The local item of a device path on `mount`; raises NilObjectException when it names none.
  static FolderItem Resolve(const VolumeMount& mount, const QString& devicePath);
  // Nothing where no file stands (or the volume is gone); raises IOException
  // when the process has no descriptor left to look with.
  static std::optional<VolumeMount::Facts> LookAt(const VolumeMount& mount, const QString& devicePath);
  // The regular file at a device path, opened and checked to lie on `mount`;
  // raises NilObjectException when it names none.
  static std::unique_ptr<RegularDeviceFile> Open(const VolumeMount& mount, const QString& devicePath);

  std::shared_ptr<const VolumeMount> _mount;
  // Every file system its own: a copy of the layout is another device's.
  std::shared_ptr<platform::DeviceLane> _lane = std::make_shared<platform::DeviceLane>();
};
