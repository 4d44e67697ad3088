#pragma once
// One export of albums into a folder, the way the export page shows it and the
// headless exporter runs it: a folder per album named by its cleaned title,
// "<title> <id>.jpg" per photo, in album order.
//
// The caller's thread only finds the renditions (the device, and the opening
// of its thumbnail files, stay on that thread), hands them to a pool of
// workers, which read, encode and write them, and takes the results back in
// album order. The thumbnail files it opened stay open until the run ends. On a fiber it gives way
// after each photo and waits parked, so the event loop goes on. The outcome is
// known as soon as Run returns; Finish then waits until every file and folder
// it wrote is on the disk. Nothing else is flushed: not the local copies of
// the thumbnail files, nor anything another program writes.

#include "ExportWorkerPool.h"

#include <FolderItem.h>
#include <QHash>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ImageAlbum;
class DatabaseDevice;
class iPodImage;
class ReadOnlyFile;

class PhotoExportRun {
public:
  struct Options {
    int Workers = 0;  // worker threads; 0: one per core
    int InFlight = 0; // photos handed out and not yet taken back; 0: four per worker
    std::int64_t MemoryBudget = std::int64_t{384} << 20;
    bool Png = false; // PNG files of the decoded colours instead of JPEG
  };
  enum class Ending { Complete, Stopped, DiskFull, ReadOnly, Disconnected };

  PhotoExportRun(std::vector<std::shared_ptr<ImageAlbum>> albums, FolderItem destination, Options options);
  ~PhotoExportRun();
  PhotoExportRun(const PhotoExportRun&) = delete;
  PhotoExportRun& operator=(const PhotoExportRun&) = delete;

  // Told in album order as the results come in: an album reached (1-based),
  // then each of its photos once its file is written or it failed.
  std::function<void(std::int64_t number, ImageAlbum& album)> AlbumStarted;
  std::function<void(std::int64_t inAlbum, std::int64_t number, ImageAlbum& album)> PhotoDone;
  // Asked before each photo and while waiting.
  std::function<bool()> StopRequested;
  // Asked every few dozen milliseconds and after a rendition could not be read.
  std::function<bool(const DatabaseDevice& device)> DevicePresent;
  std::function<void(const QString& line)> Log;
  // Told of each file and folder of this run once it is on the disk.
  std::function<void(const QString& path)> Flushed;

  void Run();
  void Finish();

  Ending GetEnding() const { return _ending; }
  std::int64_t Written() const { return _written; }
  // Photos that were tried and could not be written, and of those the ones whose rendition gave no picture.
  std::int64_t Failed() const { return _failed; }
  std::int64_t Unreadable() const { return _unreadable; }
  // Albums whose folder was made, the one in which the run ended included.
  std::int64_t AlbumsReached() const { return _albumsReached; }
  // Files and folders flushed to the disk so far.
  std::int64_t FlushedCount() const { return _flushed; }

private:
  struct Step {
    bool IsAlbum = false;
    std::size_t Album = 0;
    std::int64_t InAlbum = 0;
    std::int64_t Number = 0;
    std::uint32_t ImageId = 0;
    QString Folder;
    QString FileName;
    bool FolderMade = false;            // albums: its folder stands
    std::optional<ExportResult> Result; // photos: known once taken back
  };

  ExportWorkerPool::Options PoolOptions() const;
  void HandOutAlbum(std::size_t album);
  void HandOutPhoto(std::size_t album, std::int64_t inAlbum, iPodImage& image, const QString& folder,
                    const QString& name);
  bool LocateRendition(iPodImage& image, ExportJob& job, QString& why);
  bool WaitForRoom(std::int64_t cost);
  bool MakeFolder(const QString& folder);
  bool KeepGoing(bool checkDeviceNow);
  void Collect(int waitMs);
  void Take(const ExportResult& result);
  void ApplyReady();
  void Apply(Step& step);
  void Drain();
  void StopNow();
  void NoteWritten(const QString& folder, const QString& path);
  void FlushFolder(const QString& folder);
  void Flush(std::vector<QString> files, std::vector<QString> folders);
  void End(Ending ending, const QString& why);
  void LogLine(const QString& line) const;

  std::vector<std::shared_ptr<ImageAlbum>> _albums;
  FolderItem _destination;
  Options _options;
  std::unique_ptr<ExportWorkerPool> _pool;
  std::shared_ptr<DatabaseDevice> _device;
  std::vector<std::shared_ptr<const ReadOnlyFile>> _openFiles;
  std::deque<Step> _steps;
  std::uint64_t _firstSequence = 0; // sequence of _steps.front()
  QString _shownFolder;             // the album folder of the last step applied
  // Folders made or written into since their last flush, with the files written there since.
  QHash<QString, std::vector<QString>> _unflushed;
  bool _madeFolders = false; // the destination holds album folders of this run
  Ending _ending = Ending::Complete;
  bool _handedOutAll = false; // every photo of every album was handed out
  std::int64_t _dropped = 0;  // photos handed out and dropped when the run stopped
  std::int64_t _number = 0;   // the last photo handed out, counted over the whole run
  std::int64_t _written = 0;
  std::int64_t _failed = 0;
  std::int64_t _unreadable = 0;
  std::int64_t _albumsReached = 0;
  std::int64_t _flushed = 0;
  std::int64_t _lastDeviceCheck = 0;
};
