#pragma once
// One export of albums into a folder, the way the export page shows it and the
// headless exporter runs it: a folder per album named by its cleaned title,
// "<title> <id>.jpg" per photo, in album order.
//
// The caller's thread only finds the renditions (the device, and the opening
// of its thumbnail files, stay with that thread), hands them to a pool of
// workers, which read, encode and write them, and takes the results back in
// album order. The thumbnail files it opened stay open until the run ends. On
// a fiber it gives way after each photo and waits parked, so the event loop
// goes on; what waits for the device (opening a file of a mounted volume,
// closing the files at the end) is done on other threads meanwhile. The
// outcome is known as soon as Run returns; Finish then waits until every file
// and folder it wrote is on the disk. Nothing else is flushed: not the local
// copies of the thumbnail files, nor anything another program writes.
//
// What it tells and counts follows the photos written, never the hand-out that
// runs ahead of them. An album is reached, its folder made and its line told,
// with its first photo: when that photo's file is put in place (or it failed
// on its own), in album order. An album without photos is reached when the run
// comes to it. After Stop the album in which Stop took effect (the one whose
// next photo was not written) is reached too, folder and all, as a run that
// copies one photo after the other would have reached it; after a full disk, a
// lost device or a folder that is gone, no album more is.
//
// Everything is written through the export folder held open (ExportFolders):
// an export folder or album folder moved, removed or replaced meanwhile ends
// the run as a folder that cannot be written to, and nothing goes elsewhere.

#include "ExportFolders.h"
#include "ExportWorkerPool.h"

#include <FolderHandle.h>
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
    int InFlight = 0; // photos handed out and not yet taken back in order; 0: four per worker
    std::int64_t MemoryBudget = std::int64_t{384} << 20;
    bool Png = false; // PNG files of the decoded colours instead of JPEG
    // On the worker, as it begins the photo of this file name (a test holds one up).
    std::function<void(const QString&)> Began{};
  };
  enum class Ending { Complete, Stopped, DiskFull, ReadOnly, Disconnected };

  // Into the held folder `destination`.
  PhotoExportRun(std::vector<std::shared_ptr<ImageAlbum>> albums, FolderHandle destination, Options options);
  // Into the folder at `destination`, opened now.
  PhotoExportRun(std::vector<std::shared_ptr<ImageAlbum>> albums, const FolderItem& destination,
                 Options options);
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
  // Photos that were tried and could not be written, and of those the ones
  // whose rendition gave no picture and the ones the photo database does not
  // tell where to find.
  std::int64_t Failed() const { return _failed; }
  std::int64_t Unreadable() const { return _unreadable; }
  std::int64_t Damaged() const { return _damaged; }
  // Albums reached: each has its folder, the one in which Stop took effect included.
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
    QString Folder; // the album folder's name
    QString FileName;
    bool Empty = false;                 // albums: it has no photo
    std::optional<ExportResult> Result; // photos: known once taken back
  };

  ExportWorkerPool::Options PoolOptions() const;
  void HandOutAlbum(std::size_t album);
  void HandOutPhoto(std::size_t album, std::int64_t inAlbum, iPodImage& image, const QString& name);
  bool LocateRendition(iPodImage& image, ExportJob& job, ExportResult& failure);
  bool WaitForRoom(std::int64_t cost);
  bool KeepGoing(bool checkNow);
  void Collect(int waitMs);
  void Take(const ExportResult& result);
  void ApplyReady();
  void Apply(Step& step);
  void ApplyPhoto(Step& step);
  void Show(std::size_t album, const QString& folder);
  void Count(std::size_t album, const QString& folder);
  void Reach(std::size_t album, const QString& folder);
  void Drain();
  void StopNow();
  void NoteWritten(const QString& folder, const QString& name);
  void FlushFolder(const QString& folder);
  void Flush(std::vector<std::pair<FolderHandle, QString>> files, std::vector<FolderHandle> folders);
  void End(Ending ending, const QString& why);
  void EndOn(PhotoOutcome outcome, const QString& why);
  void LogLine(const QString& line) const;
  static bool Ends(PhotoOutcome outcome);

  std::vector<std::shared_ptr<ImageAlbum>> _albums;
  std::shared_ptr<ExportFolders> _folders;
  Options _options;
  std::unique_ptr<ExportWorkerPool> _pool;
  std::shared_ptr<DatabaseDevice> _device;
  std::vector<std::shared_ptr<const ReadOnlyFile>> _openFiles;
  std::deque<Step> _steps;
  std::uint64_t _firstSequence = 0; // sequence of _steps.front()
  QString _shownFolder;             // the album folder of the album reached last
  // Album folders with the files written there since their last flush.
  QHash<QString, std::vector<QString>> _unflushed;
  Ending _ending = Ending::Complete;
  bool _handedOutAll = false;  // every photo of every album was handed out
  std::size_t _handingOut = 0; // the album being handed out
  QString _handingOutFolder;   // and its folder's name
  std::vector<bool> _reached;  // by album: its folder stands and it counts
  std::vector<bool> _shown;    // by album: its line was told
  bool _passedEnd = false;     // the steps applied reached the point where the run ended
  std::int64_t _dropped = 0;   // photos handed out and dropped when the run stopped
  std::int64_t _number = 0;    // the last photo handed out, counted over the whole run
  std::int64_t _takenBack = 0; // photos whose results were taken back in order
  std::int64_t _inFlight = 1;  // photos out (handed out, not yet taken back) at most
  std::int64_t _written = 0;
  std::int64_t _failed = 0;
  std::int64_t _unreadable = 0;
  std::int64_t _damaged = 0;
  std::int64_t _albumsReached = 0;
  std::int64_t _flushed = 0;
  std::int64_t _lastCheck = 0; // of the export folder and the device
};
