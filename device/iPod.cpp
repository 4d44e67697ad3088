/*
 * Builds the device object over a device file system and fills it from the device. Make wraps the
 * object in a shared_ptr, gives the file system a link back to it, then runs Refresh, which needs
 * that owner for shared_from_this. The accessors pass on what the file system, device information
 * or databases answer, each going through RequireObject with its own message.
 */
#include "iPod.h"

#include "DeviceFileSystem.h"
#include "IDeviceInfo.h"
#include "StandardFileSystem.h"

#include <Exceptions.h>
#include <MusicDatabase.h>
#include <PhotoDB.h>
#include <iTunesDBRoot.h>

namespace {
// Runs in the member initializer, so a null file system raises before any object is made.
std::shared_ptr<DeviceFileSystem> Required(std::shared_ptr<DeviceFileSystem> fileSystem) {
  if (!fileSystem) throw NilObjectException(QStringLiteral("iPod: no file system"));
  return fileSystem;
}
} // namespace

iPod::iPod(std::shared_ptr<DeviceFileSystem> fileSystem) : _fileSystem(Required(std::move(fileSystem))) {}

iPod::~iPod() = default;

std::shared_ptr<iPod> iPod::Make(std::shared_ptr<DeviceFileSystem> fileSystem) {
  // The constructor is protected, so make_shared cannot reach it; Refresh comes last because
  // shared_from_this needs this shared_ptr to exist first.
  std::shared_ptr<iPod> device(new iPod(std::move(fileSystem)));
  device->_fileSystem->iPod = device;
  device->Refresh();
  return device;
}

std::shared_ptr<iPod> iPod::CreateiPod(const FolderItem& volumeRoot) {
  auto fileSystem = std::make_shared<StandardFileSystem>(
      volumeRoot, QStringLiteral("IPod"), QStringLiteral("ipod_control:iTunes:"), QStringLiteral("ipod_control:"),
      QStringLiteral("ipod_control:Artwork:"), QStringLiteral("Photos:"));
  fileSystem->ParseDBFilesLocally(true);
  return Make(fileSystem);
}

void iPod::Refresh() {
  _deviceInfo = RequireObject(_fileSystem, "iPod: no file system")->QueryDeviceInfo(shared_from_this());
  _musicDatabase = nullptr; // the music of the last refresh only
  if (ParseMusicDB) {
    // Kept before it reads: its playlists bind to the tracks the device offers.
    _musicDatabase = std::make_shared<MusicDatabase>(shared_from_this());
    _musicDatabase->Parse();
  }
  // _photoDB is not cleared first, so with this switch off the photo database of an earlier
  // refresh stays.
  if (ParsePhotoDB) {
    _photoDB = std::make_shared<PhotoDB>(shared_from_this());
    _photoDB->Parse();
  }
}

std::shared_ptr<TrackList> iPod::Tracks() const {
  return RequireObject(_musicDatabase, "iPod: no music database")->TracksList;
}

std::shared_ptr<PlaylistList> iPod::Playlists() const {
  return RequireObject(_musicDatabase, "iPod: no music database")->PlaylistsList;
}

std::int32_t iPod::DatabaseVersion() const {
  const auto music = RequireObject(_musicDatabase, "iPod: no music database");
  return RequireObject(music->DatabaseRoot, "iPod: no music database root")->VersionNumber();
}

std::shared_ptr<DeviceFiles> iPod::Files() const {
  // The same object FileSystem returns, seen through its DeviceFiles base.
  return _fileSystem;
}

QString iPod::SerialNumber() const { return RequireObject(_deviceInfo, "iPod: no device information")->SerialNumber(); }

QString iPod::DriveLetter() const { return RequireObject(_fileSystem, "iPod: no file system")->DriveLetter; }

QString iPod::Name() const { return RequireObject(_fileSystem, "iPod: no file system")->DeviceName(); }

std::shared_ptr<ImageAlbumList> iPod::Photos() const {
  return RequireObject(_photoDB, "iPod: no photo database")->PhotoAlbumList();
}
