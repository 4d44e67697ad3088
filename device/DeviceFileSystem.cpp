/*
 * Holds a device's folder layout and the switch for parsing databases locally, and builds device
 * paths from them through CombinePath: the photo folder and the photo database are each joined to
 * the device root. A copy into a local file opens the folder that holds it through LocalSpace,
 * then hands the opened folder and the bare file name on to the folder-based copy. The copy
 * therefore goes to that opened folder, not to whatever its path names later.
 */
#include "DeviceFileSystem.h"

#include "IDeviceInfo.h"
#include "LocalSpace.h"

#include <Exceptions.h>

DeviceFileSystem::DeviceFileSystem(QString name, QString iTunesFolder, QString iPodControlFolder,
                                   QString artworkFolder, QString photoFolder)
    : _name(std::move(name)), _iTunesFolderPath(std::move(iTunesFolder)),
      _iPodControlFolderPath(std::move(iPodControlFolder)), _artworkFolderPath(std::move(artworkFolder)),
      _photoFolderPath(std::move(photoFolder)) {}

// The enable_shared_from_this base is made afresh, so the copy shares no owner with `other`. The
// root, the device object and the fail-safe switch are not copied: they start empty, empty and
// false.
DeviceFileSystem::DeviceFileSystem(const DeviceFileSystem& other)
    : std::enable_shared_from_this<DeviceFileSystem>(), _parseDBFilesLocally(other._parseDBFilesLocally),
      _name(other._name), _iTunesFolderPath(other._iTunesFolderPath),
      _iPodControlFolderPath(other._iPodControlFolderPath), _artworkFolderPath(other._artworkFolderPath),
      _photoFolderPath(other._photoFolderPath) {}

void DeviceFileSystem::Clone(DeviceFileSystem& target) const {
  target._name = _name;
  target._iTunesFolderPath = _iTunesFolderPath;
  target._iPodControlFolderPath = _iPodControlFolderPath;
  target._artworkFolderPath = _artworkFolderPath;
  target._photoFolderPath = _photoFolderPath;
  target._parseDBFilesLocally = _parseDBFilesLocally;
}

// Exactly one separator is kept where the two parts meet. "a/" and "/b" give "a/b", and "a" and
// "b" give "a/b". When only one side carries the separator, the parts are joined as they are. Only
// one separator is dropped, so "a//" and "/b" give "a//b".
QString DeviceFileSystem::JoinPath(const QString& a, const QString& b, const QString& s) {
  const bool aEnds = a.endsWith(s);
  const bool bBegins = b.startsWith(s);
  if (aEnds && bBegins) return a.left(a.size() - s.size()) + b;
  if (!aEnds && !bBegins) return a + s + b;
  return a + b;
}

void DeviceFileSystem::CopyFileFromDevice(const QString& devicePath, const FolderItem& localFile) {
  CopyFileFromDevice(devicePath, localFile, kWholeFile);
}
void DeviceFileSystem::CopyFileFromDevice(const QString& devicePath, const FolderItem& localFile,
                                          std::uint64_t maxLength) {
  RequireObject(localFile, "local file");
  // FolderOf raises IOException when the parent folder cannot be opened. Otherwise the copy is
  // made by handle and name, inside the folder just opened.
  CopyFileFromDevice(devicePath, LocalSpace::FolderOf(localFile), localFile.Name(), maxLength);
}
void DeviceFileSystem::CopyFileFromDevice(const QString&, const FolderHandle&, const QString&,
                                          std::uint64_t) {}
std::vector<std::shared_ptr<DeviceFileSystem>> DeviceFileSystem::GetAllDevices() {
  return {};
}
QString DeviceFileSystem::CombinePath(const QString&, const QString&) const {
  return {};
}
DeviceFiles::FileBytes DeviceFileSystem::ReadIntoMemory(const QString&, std::uint64_t) {
  return {};
}
bool DeviceFileSystem::FileExists(const QString&) {
  return false;
}
QString DeviceFileSystem::NotRegularFile(const QString&) {
  return {};
}
std::uint64_t DeviceFileSystem::GetFileLength(const QString&) {
  return 0;
}
QString DeviceFileSystem::iTunesFolderPath() const {
  return {};
}
QString DeviceFileSystem::DeviceName() {
  return {};
}
QString DeviceFileSystem::iPodPathToFileSystemPath(const QString&, bool) const {
  return {};
}
std::shared_ptr<IDeviceInfo> DeviceFileSystem::QueryDeviceInfo(const std::shared_ptr<::iPod>&) {
  return nullptr;
}
QByteArray DeviceFileSystem::ReadFileFromDevice(const QString&) {
  return {};
}

QString DeviceFileSystem::PhotoFolderPath() const {
  // The form of the result is set by the kind's CombinePath, here joining the root and the stored
  // photo folder.
  return CombinePath(DriveLetter, _photoFolderPath);
}

QString DeviceFileSystem::PhotoDBPath() const {
  // "Photo Database" is joined to the photo folder first, and the root is put in front after.
  return CombinePath(DriveLetter, CombinePath(_photoFolderPath, QStringLiteral("Photo Database")));
}
