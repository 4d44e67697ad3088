#include "StandardFileSystem.h"

#include "RegularDeviceFile.h"
#include "SysInfoDeviceInfo.h"
#include "VolumeMount.h"
#include "iPodConnectionListener.h"

#include <AppServices.h>
#include <Cooperative.h>
#include <ErrorWords.h>
#include <Exceptions.h>
#include <QFile>
#include <ReadOnlyFile.h>
#include <Volumes.h>
#include <WindowThread.h>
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
  BindTo(volumeRoot);
}

StandardFileSystem::StandardFileSystem(const StandardFileSystem& other) : DeviceFileSystem(other) {}

StandardFileSystem::~StandardFileSystem() = default;

// Binding looks at the volume's folder, which waits for the device.
void StandardFileSystem::BindTo(const FolderItem& volumeRoot) {
  _mount = platform::OffWindowThread(*_lane, [volumeRoot, name = VolumeNameOf(volumeRoot)] {
    platform::RequireOffWindowThread("VolumeMount::Bind");
    return std::shared_ptr<const VolumeMount>(VolumeMount::Bind(volumeRoot, name));
  });
  DriveLetter = _mount->Name();
}

bool StandardFileSystem::Attached() const {
  return _mount && _mount->Attached();
}

std::shared_ptr<const VolumeMount> StandardFileSystem::Mount(const QString& devicePath) const {
  if (!_mount)
    throw NilObjectException(
        QStringLiteral("\"%1\": the file system is bound to no volume").arg(ShownPath(devicePath)));
  return _mount;
}

// Where the volume is not bound, the parts below its name stand for the path.
QString StandardFileSystem::ShownPath(const QString& devicePath) const {
  if (_mount) return Shown(*_mount, devicePath);
  return devicePath.split(QLatin1Char(':'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

QString StandardFileSystem::Shown(const VolumeMount& mount, const QString& devicePath) {
  const auto parts = PartsOf(mount, devicePath);
  if (!parts) return devicePath.split(QLatin1Char(':'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
  return mount.NativePathOf(*parts);
}

QString StandardFileSystem::VolumeNameOf(const FolderItem& volumeRoot) {
  RequireObject(volumeRoot, "volume root");
  const QString macPath = Volumes::MacPathOf(volumeRoot.NativePath(), true);
  if (macPath.endsWith(QLatin1Char(':')) && macPath.count(QLatin1Char(':')) == 1) return macPath.chopped(1);
  return volumeRoot.Name();
}

// The parts of a device path below the volume's root; nothing for a path that
// begins with another volume's name: it names nothing of this device.
std::optional<QStringList> StandardFileSystem::PartsOf(const VolumeMount& mount, const QString& devicePath) {
  const QStringList parts = devicePath.split(QLatin1Char(':'));
  if (parts.first().compare(mount.Name(), Qt::CaseInsensitive) != 0) return std::nullopt;
  return parts.mid(1);
}

NilObjectException StandardFileSystem::Unresolved(const QString& shownPath) {
  return NilObjectException(QStringLiteral("the path \"%1\" does not resolve on the device").arg(shownPath));
}

FolderItem StandardFileSystem::Resolve(const VolumeMount& mount, const QString& devicePath) {
  platform::RequireOffWindowThread("VolumeMount::Resolve");
  const auto parts = PartsOf(mount, devicePath);
  FolderItem item = parts ? mount.Resolve(*parts, Shown(mount, devicePath)) : FolderItem();
  if (!item) throw Unresolved(Shown(mount, devicePath));
  return item;
}

std::unique_ptr<RegularDeviceFile> StandardFileSystem::Open(const VolumeMount& mount,
                                                            const QString& devicePath) {
  platform::RequireOffWindowThread("VolumeMount::Open");
  const auto parts = PartsOf(mount, devicePath);
  auto file = parts ? mount.Open(*parts, Shown(mount, devicePath)) : nullptr;
  if (!file) throw Unresolved(Shown(mount, devicePath));
  return file;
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

// Nothing where nothing is, a device that has gone included: reading it
// tells why.
std::optional<VolumeMount::Facts> StandardFileSystem::LookAt(const VolumeMount& mount,
                                                             const QString& devicePath) {
  platform::RequireOffWindowThread("VolumeMount::Look");
  try {
    const auto parts = PartsOf(mount, devicePath);
    return parts ? mount.Look(*parts, Shown(mount, devicePath)).File : std::nullopt;
  } catch (const IOException& e) {
    // A process with no descriptor left learns nothing of the file: it is told
    // the shortage, never that the file is missing.
    if (platform::OutOfDescriptors(e.ErrorNumber)) throw;
    return std::nullopt;
  }
}

// Each call that waits for the volume takes its own copy of what it needs: on
// a fiber it runs on the device's lane, which a closed fiber leaves behind;
// the calls of every page to the device are made there one after the other,
// so a volume that holds one keeps one thread.

bool StandardFileSystem::FileExists(const QString& devicePath) {
  // A path whose folders are missing names no file: an iPod that never held
  // photos has no photo folder, and it must still load.
  return platform::OffWindowThread(
      *_lane, [mount = Mount(devicePath), devicePath] { return LookAt(*mount, devicePath).has_value(); });
}

DeviceFiles::FileBytes StandardFileSystem::ReadIntoMemory(const QString& devicePath,
                                                          std::uint64_t maxLength) {
  return platform::OffWindowThread(*_lane, [mount = Mount(devicePath), devicePath, maxLength] {
    const std::shared_ptr<ReadOnlyFile::Snapshot> snapshot =
        Open(*mount, devicePath)
            ->HandOver(maxLength)
            ->TakeSnapshot(static_cast<std::int64_t>(
                std::min<std::uint64_t>(maxLength, std::numeric_limits<std::int64_t>::max())));
    return FileBytes{snapshot->Bytes(), snapshot,
                     [snapshot](std::int64_t count) { snapshot->GiveBack(count); }};
  });
}

QString StandardFileSystem::NotRegularFile(const QString& devicePath) {
  return platform::OffWindowThread(*_lane, [mount = Mount(devicePath), devicePath]() -> QString {
    const auto facts = LookAt(*mount, devicePath);
    if (!facts || S_ISREG(facts->Mode)) return {};
    return RegularDeviceFile::NotRegular(Shown(*mount, devicePath), facts->Mode).Message;
  });
}

std::uint64_t StandardFileSystem::GetFileLength(const QString& devicePath) {
  return platform::OffWindowThread(*_lane, [mount = Mount(devicePath), devicePath]() -> std::uint64_t {
    platform::RequireOffWindowThread("VolumeMount::Look");
    const auto parts = PartsOf(*mount, devicePath);
    const VolumeMount::Looked looked =
        parts ? mount->Look(*parts, Shown(*mount, devicePath)) : VolumeMount::Looked{};
    if (!looked.Named) throw Unresolved(Shown(*mount, devicePath));
    return looked.File && !S_ISDIR(looked.File->Mode) ? looked.File->Size : 0;
  });
}

QByteArray StandardFileSystem::ReadFileFromDevice(const QString& devicePath) {
  return platform::OffWindowThread(
      *_lane, [mount = Mount(devicePath), devicePath] { return Open(*mount, devicePath)->ReadAll(); });
}

void StandardFileSystem::CopyFileFromDevice(const QString& devicePath, const FolderHandle& folder,
                                            const QString& name, std::uint64_t maxLength) {
  // The fail-safe copy is the same copy in one piece, without giving way between chunks.
  const std::int64_t chunk = FailSafeMode ? std::numeric_limits<std::int32_t>::max() : kCopyChunk;
  // Told of its progress on the copy's own thread.
  platform::OffWindowThread(*_lane, [mount = Mount(devicePath), devicePath, folder, name, maxLength, chunk,
                                     progress = FileCopyProgress] {
    Open(*mount, devicePath)->CopyTo(folder, name, maxLength, chunk, progress);
  });
}

// A mounted volume is a local file system: its files are read where they are,
// with the same checks as a copy.
std::shared_ptr<const ReadOnlyFile> StandardFileSystem::OpenInPlace(const QString& devicePath,
                                                                    std::uint64_t maxLength) {
  return platform::OffWindowThread(*_lane, [mount = Mount(devicePath), devicePath, maxLength] {
    return Open(*mount, devicePath)->HandOver(maxLength);
  });
}

std::shared_ptr<IDeviceInfo> StandardFileSystem::QueryDeviceInfo(const std::shared_ptr<::iPod>& device) {
  auto info = std::make_shared<SysInfoDeviceInfo>(device);
  info->Read();
  return info;
}

QString StandardFileSystem::DeviceName() {
  App().MsgBox(QStringLiteral("This will probably not work on Mac GetFolderItem(me.DriveLetter).Name"));
  return platform::OffWindowThread(*_lane,
                                   [mount = Mount(DriveLetter), root = DriveLetter + QLatin1Char(':')] {
                                     return Resolve(*mount, root).Name();
                                   });
}

QString StandardFileSystem::GetVolumeName(const FolderItem& item) const {
  return item.Name();
}

bool StandardFileSystem::IsiPod(const FolderItem& volumeRoot) const {
  RequireObject(volumeRoot, "volume root");
  return platform::OffWindowThread(*_lane,
                                   [volumeRoot] { return iPodConnectionListener::IsiPod(volumeRoot); });
}

std::shared_ptr<DeviceFileSystem> StandardFileSystem::GetDeviceByDrive(const FolderItem& volumeRoot) {
  if (!IsiPod(volumeRoot)) return nullptr;
  BindTo(volumeRoot);
  return shared_from_this();
}

std::vector<std::shared_ptr<DeviceFileSystem>> StandardFileSystem::GetAllDevices() {
  std::vector<std::shared_ptr<DeviceFileSystem>> devices;
  const int count = Volumes::Count();
  for (int i = 0; i < count; ++i) {
    const FolderItem root = Volumes::Item(i);
    if (!root) continue; // unmounted since the count was taken
    auto copy = std::make_shared<StandardFileSystem>(*this);
    std::shared_ptr<DeviceFileSystem> found;
    try {
      found = copy->GetDeviceByDrive(root);
    } catch (const IOException&) {
      // Unmounted since the count was taken.
    }
    if (found) devices.push_back(found);
    platform::Yield();
  }
  return devices;
}
