#include "StandardFileSystem.h"

#include "SysInfoDeviceInfo.h"
#include "iPodConnectionListener.h"

#include <AppServices.h>
#include <Cooperative.h>
#include <Exceptions.h>
#include <Volumes.h>

#include <QFile>
#include <QSaveFile>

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

QString StandardFileSystem::iTunesFolderPath() const { return DriveLetter + QLatin1Char(':') + _iTunesFolderPath; }

QString StandardFileSystem::iPodPathToFileSystemPath(const QString& databasePath, bool withRoot) const {
  return withRoot ? DriveLetter + QLatin1Char(':') + databasePath : databasePath;
}

bool StandardFileSystem::FileExists(const QString& devicePath) {
  // A path whose folders are missing names no file: an iPod that never held
  // photos has no photo folder, and it must still load.
  const FolderItem item = Volumes::Resolve(devicePath);
  return item && item.Exists();
}

std::uint64_t StandardFileSystem::GetFileLength(const QString& devicePath) {
  return static_cast<std::uint64_t>(Resolve(devicePath).Length());
}

QByteArray StandardFileSystem::ReadFileFromDevice(const QString& devicePath) {
  QFile file(Resolve(devicePath).NativePath());
  if (!file.open(QIODevice::ReadOnly))
    throw IOException(QStringLiteral("cannot open \"%1\": %2").arg(devicePath, file.errorString()), file.error());
  return file.readAll();
}

void StandardFileSystem::CopyFileFromDevice(const QString& devicePath, const FolderItem& localFile) {
  RequireObject(localFile, "local file");
  const FolderItem source = Resolve(devicePath);
  if (FailSafeMode) {
    if (!source.CopyFileTo(localFile))
      throw IOException(QStringLiteral("cannot copy \"%1\" to \"%2\"").arg(devicePath, localFile.NativePath()));
    return;
  }
  CopyInChunks(source, localFile);
}

void StandardFileSystem::CopyInChunks(const FolderItem& source, const FolderItem& localFile) {
  QFile in(source.NativePath());
  if (!in.open(QIODevice::ReadOnly))
    throw IOException(QStringLiteral("cannot open \"%1\": %2").arg(in.fileName(), in.errorString()), in.error());
  // The copy stands under its final name only once it is whole.
  QSaveFile out(localFile.NativePath());
  if (!out.open(QIODevice::WriteOnly))
    throw IOException(QStringLiteral("cannot create \"%1\": %2").arg(out.fileName(), out.errorString()), out.error());
  const std::uint64_t total = static_cast<std::uint64_t>(in.size());
  std::uint64_t copied = 0;
  QByteArray chunk(kCopyChunk, Qt::Uninitialized);
  for (;;) {
    const qint64 got = in.read(chunk.data(), kCopyChunk);
    if (got < 1) break;
    if (out.write(chunk.constData(), got) != got) break;
    copied += static_cast<std::uint64_t>(got);
    if (FileCopyProgress) FileCopyProgress(total, copied);
    platform::Yield();
  }
  if (copied != total) {
    out.cancelWriting();
    out.commit();
    throw IOException(QStringLiteral("short copy of \"%1\": expected %2 bytes, got %3")
                          .arg(in.fileName()).arg(total).arg(copied));
  }
  if (!out.commit())
    throw IOException(QStringLiteral("cannot write \"%1\": %2").arg(out.fileName(), out.errorString()), out.error());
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

QString StandardFileSystem::GetVolumeName(const FolderItem& item) const { return item.Name(); }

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
    if (!root) continue;  // unmounted since the count was taken
    auto copy = std::make_shared<StandardFileSystem>(*this);
    if (auto found = copy->GetDeviceByDrive(root)) devices.push_back(found);
    platform::Yield();
  }
  return devices;
}
