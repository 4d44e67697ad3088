#pragma once
// One loaded device: its file system, its device information and the databases
// read from it. Made once per loading of a chosen device.

#include <DatabaseDevice.h>
#include <FolderItem.h>
#include <QString>
#include <cstdint>
#include <memory>

class DeviceFileSystem;
class IDeviceInfo;
class ImageAlbumList;
class MusicDatabase;
class PhotoDB;
class PlaylistList;
class TrackList;

class iPod : public DatabaseDevice, public std::enable_shared_from_this<iPod> {
public:
  // The device object of a mounted iPod volume. The volume watcher has already
  // kept only volumes with an "iPod_Control" folder, so this does not test it.
  static std::shared_ptr<iPod> CreateiPod(const FolderItem& volumeRoot);
  // Binds `fileSystem` (NilObjectException when null) and runs Refresh.
  static std::shared_ptr<iPod> Make(std::shared_ptr<DeviceFileSystem> fileSystem);
  virtual ~iPod();

  virtual std::shared_ptr<TrackList> Tracks() const;
  virtual std::shared_ptr<PlaylistList> Playlists() const;
  virtual std::int32_t DatabaseVersion() const;
  virtual std::shared_ptr<MusicDatabase> iTunesDB() const { return _musicDatabase; }
  // Makes the device information, then each database whose switch is on.
  virtual void Refresh();
  virtual std::shared_ptr<DeviceFileSystem> FileSystem() const { return _fileSystem; }
  // The file system, as the databases read the device through it.
  std::shared_ptr<DeviceFiles> Files() const override;
  QString SerialNumber() const override;
  virtual QString DriveLetter() const;
  virtual QString Name() const;
  virtual std::shared_ptr<IDeviceInfo> DeviceInfo() const { return _deviceInfo; }
  // The album list; null when the database file was missing or unreadable.
  virtual std::shared_ptr<ImageAlbumList> Photos() const;
  std::shared_ptr<PhotoDB> PhotoDatabase() const { return _photoDB; }

  // Read the music database in Refresh, before the photo database. Off unless
  // a caller turns it on; the photo copy never does.
  bool ParseMusicDB = false;
  bool ParsePhotoDB = true;

protected:
  explicit iPod(std::shared_ptr<DeviceFileSystem> fileSystem);

private:
  std::shared_ptr<MusicDatabase> _musicDatabase;
  std::shared_ptr<DeviceFileSystem> _fileSystem;
  std::shared_ptr<IDeviceInfo> _deviceInfo;
  std::shared_ptr<PhotoDB> _photoDB;
};
