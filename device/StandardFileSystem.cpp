#include "StandardFileSystem.h"

#include "RegularDeviceFile.h"
#include "SysInfoDeviceInfo.h"
#include "iPodConnectionListener.h"

#include <AppServices.h>
#include <Cooperative.h>
#include <Exceptions.h>
#include <OffThread.h>
#include <QFile>
#include <ReadOnlyFile.h>
#include <Volumes.h>
#include <algorithm>
#include <limits>
#include <sys/stat.h>

StandardFileSystem::StandardFileSystem(QString name, QString iTunesFolder, QString iPodControlFolder,
                                       QString artworkFolder, QString photoFolder)
    : DeviceFileSystem(std::move(name), std::move(iTunesFolder), std::move(iPodControlFolder),
                       std::move(artworkFolder), std::move(photoFolder)) {}

StandardFileSystem::StandardFileSystem(const FolderItem& volumeRoot, QString name, QString iTunesFolder,
                                       QString iPodControlFolder, QString artworkFolder, QString photoFolder)
    : StandardFileSystem(std::move(name), std::move(iTunesFolder), std::move(iPodControlFolder),
                         std::move(artworkFolder), std::move(photoFolder)) {
  DriveLetter = VolumeNameOf(volumeRoot);
}

StandardFileSystem::StandardFileSystem(const StandardFileSystem& other) : DeviceFileSystem(other) {}

QString StandardFileSystem::VolumeNameOf(const FolderItem& volumeRoot) {
  RequireObject(volumeRoot, "volume root");
  const QString macPath = Volumes::MacPathOf(volumeRoot.NativePath(), true);
  if (macPath.endsWith(QLatin1Char(':')) && macPath.count(QLatin1Char(':')) == 1) return macPath.chopped(1);
  return volumeRoot.Name();
}

FolderItem StandardFileSystem::Resolve(const QString& devicePath) {
  FolderItem item = Volumes::Resolve(devicePath);
  if (!item) throw NilObjectException(QStringLiteral("device path \"%1\" does not resolve").arg(devicePath));
  return item;
}

QString StandardFileSystem::CombinePath(const QString& first, const QString& second) const {
  return JoinPath(first, second, QStringLiteral(":"));
}

QString StandardFileSystem::iTunesFolderPath() const {
  return DriveLetter + QLatin1Char(':') + _iTunesFolderPath;
}

QString StandardFileSystem::iPodPathToFileSystemPath(const QString& databasePath, bool withRoot) const {
  return withRoot ? DriveLetter + QLatin1Char(':') + databasePath : databasePath;
}

// Each call that waits for the volume takes its own copy of what it needs: on
// a fiber it runs on a thread of its own, which a closed fiber leaves behind.

bool StandardFileSystem::FileExists(const QString& devicePath) {
  return platform::OffGuiThread([devicePath] {
    // A path whose folders are missing names no file: an iPod that never held
    // photos has no photo folder, and it must still load.
    const FolderItem item = Volumes::Resolve(devicePath);
    return item && item.Exists();
  });
}

DeviceFiles::FileBytes StandardFileSystem::ReadIntoMemory(const QString& devicePath,
                                                          std::uint64_t maxLength) {
  return platform::OffGuiThread([devicePath, maxLength] {
    if (const QString refusal = Refusal(devicePath); !refusal.isEmpty()) throw IOException(refusal);
    const std::shared_ptr<const ReadOnlyFile::Snapshot> snapshot =
        ReadOnlyFile::Open(Resolve(devicePath))
            ->TakeSnapshot(static_cast<std::int64_t>(
                std::min<std::uint64_t>(maxLength, std::numeric_limits<std::int64_t>::max())));
    return FileBytes{snapshot->Bytes(), snapshot};
  });
}

QString StandardFileSystem::NotRegularFile(const QString& devicePath) {
  return platform::OffGuiThread([devicePath] { return Refusal(devicePath); });
}

QString StandardFileSystem::Refusal(const QString& devicePath) {
  const FolderItem item = Volumes::Resolve(devicePath);
  struct stat st {};
  if (!item || ::stat(QFile::encodeName(item.NativePath()).constData(), &st) != 0 || S_ISREG(st.st_mode))
    return {};
  return RegularDeviceFile::NotRegular(devicePath, st.st_mode).Message;
}

std::uint64_t StandardFileSystem::GetFileLength(const QString& devicePath) {
  return platform::OffGuiThread(
      [devicePath] { return static_cast<std::uint64_t>(Resolve(devicePath).Length()); });
}

QByteArray StandardFileSystem::ReadFileFromDevice(const QString& devicePath) {
  return platform::OffGuiThread(
      [devicePath] { return RegularDeviceFile(Resolve(devicePath).NativePath(), devicePath).ReadAll(); });
}

void StandardFileSystem::CopyFileFromDevice(const QString& devicePath, const FolderHandle& folder,
                                            const QString& name, std::uint64_t maxLength) {
  RegularDeviceFile source(Resolve(devicePath).NativePath(), devicePath);
  // The fail-safe copy is the same copy in one piece, without giving way between chunks.
  const std::int64_t chunk = FailSafeMode ? std::numeric_limits<std::int32_t>::max() : kCopyChunk;
  source.CopyTo(folder, name, maxLength, chunk, FileCopyProgress);
}

// A mounted volume is a local file system: its files are read where they are,
// with the same checks as a copy.
std::shared_ptr<const ReadOnlyFile> StandardFileSystem::OpenInPlace(const QString& devicePath,
                                                                    std::uint64_t maxLength) {
  return platform::OffGuiThread([devicePath, maxLength] {
    return RegularDeviceFile(Resolve(devicePath).NativePath(), devicePath).HandOver(maxLength);
  });
}

std::shared_ptr<IDeviceInfo> StandardFileSystem::QueryDeviceInfo(const std::shared_ptr<::iPod>& device) {
  auto info = std::make_shared<SysInfoDeviceInfo>(device);
  info->Read();
  return info;
}

QString StandardFileSystem::DeviceName() {
  App().MsgBox(QStringLiteral("This will probably not work on Mac GetFolderItem(me.DriveLetter).Name"));
  return Resolve(DriveLetter + QLatin1Char(':')).Name();
}

QString StandardFileSystem::GetVolumeName(const FolderItem& item) const {
  return item.Name();
}

bool StandardFileSystem::IsiPod(const FolderItem& volumeRoot) {
  RequireObject(volumeRoot, "volume root");
  return iPodConnectionListener::IsiPod(volumeRoot);
}

std::shared_ptr<DeviceFileSystem> StandardFileSystem::GetDeviceByDrive(const FolderItem& volumeRoot) {
  if (!IsiPod(volumeRoot)) return nullptr;
  DriveLetter = VolumeNameOf(volumeRoot);
  return shared_from_this();
}

std::vector<std::shared_ptr<DeviceFileSystem>> StandardFileSystem::GetAllDevices() {
  std::vector<std::shared_ptr<DeviceFileSystem>> devices;
  const int count = Volumes::Count();
  for (int i = 0; i < count; ++i) {
    const FolderItem root = Volumes::Item(i);
    if (!root) continue; // unmounted since the count was taken
    auto copy = std::make_shared<StandardFileSystem>(*this);
    if (auto found = copy->GetDeviceByDrive(root)) devices.push_back(found);
    platform::Yield();
  }
  return devices;
}
