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
// closing the files at the end) is done on other threads meanwhile. Finish,
// after Run, waits until every file and folder it wrote is on the disk.
// Nothing else is flushed: not the local copies of the thumbnail files, nor
// anything another program writes.
//
// What it tells and counts follows the photos written, never the hand-out that
// runs ahead of them. An album's line is told with its first photo: when that
// photo's file is put in place (or it failed on its own), in album order; an
// album without photos has its line told when the run comes to it. An album
// counts, and has a folder, only once one of its photos is written: the folder
// is made with that photo, so no album folder is left without a photo, Stop
// or not. After a full disk, a lost device or a folder that is gone, no album
// line more is told.
//
// A photo counts once its file is in place; Finish then waits until every
// file is on the disk, and a file that could not be flushed is taken out
// again: removed, no longer counted, and told among the photos not copied.
// The counts are final once Finish returns. The folder that lists the export
// folder is flushed as the run begins, so that the export folder's own entry
// is on the disk as well.
//
// Everything is written through the export folder held open (ExportFolders):
// an export folder or album folder moved, removed or replaced meanwhile ends
// the run as a folder that cannot be written to, and nothing goes elsewhere.

#include "ExportFolders.h"
#include "ExportWorkerPool.h"

#include <FolderHandle.h>
#include <FolderItem.h>
#include <QHash>
#include <array>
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
  // NoThread: the system would not start a thread the photos need (on a
  // fiber, where the window's thread may not do them); nothing was handed out.
  enum class Ending { Complete, Stopped, DiskFull, ReadOnly, Disconnected, NoThread };

  // Into the held folder `destination`.
  PhotoExportRun(std::vector<std::shared_ptr<ImageAlbum>> albums, FolderHandle destination, Options options);
  // Into the folder at `destination`, opened now.
  PhotoExportRun(std::vector<std::shared_ptr<ImageAlbum>> albums, const FolderItem& destination,
                 Options options);
  ~PhotoExportRun();
  PhotoExportRun(const PhotoExportRun&) = delete;
  PhotoExportRun& operator=(const PhotoExportRun&) = delete;

  // Told in album order as the results come in: an album's line (1-based),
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
  // Waits until every file and folder the run wrote is on the disk, taking out
  // the files that could not be flushed. Before the result is told.
  void Finish();

  Ending GetEnding() const { return _ending; }
  // Photos whose files are in place (once Finish returned: on the disk).
  std::int64_t Written() const { return _written; }
  // Photos that were tried and not copied for `outcome` (any but Written and
  // Cancelled): Unreadable, the rendition gave no picture; Damaged, the photo
  // database does not tell where to find it; the others, its file could not be
  // written or flushed. The photos dropped or never tried after the run ended
  // are not among them.
  std::int64_t NotCopied(PhotoOutcome outcome) const { return _notCopied[static_cast<std::size_t>(outcome)]; }
  // Albums that hold a photo of this run: each has its folder.
  std::int64_t AlbumsCopied() const { return _albumsCopied; }
  // Files and folders flushed to the disk so far.
  std::int64_t FlushedCount() const { return _flushed; }
  // Photos handed to the workers so far, and those whose results came back
  // from them, in any order (a test watches the photos out).
  std::int64_t HandedToWorkers() const { return _handedToWorkers; }
  std::int64_t BackFromWorkers() const { return _backFromWorkers; }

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
  void NoteWorkerThreads(const ExportWorkerPool::Options& asked);
  void FlushExportFolderEntry();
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
  void CountIn(std::size_t album, std::int64_t photos);
  void TakeOut(const FileToFlush& file);
  void Drain();
  void StopNow();
  void NoteWritten(std::size_t album, const QString& folder, const QString& name);
  void FlushFolder(const QString& folder);
  void Flush(std::vector<FileToFlush> files, std::vector<FolderHandle> folders);
  void WaitForFlushes();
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
  // Album folders with the files written there since their last flush (the
  // folder handle is filled in when they are flushed).
  QHash<QString, std::vector<FileToFlush>> _unflushed;
  Ending _ending = Ending::Complete;
  bool _handedOutAll = false;             // every photo of every album was handed out
  std::vector<std::int64_t> _albumPhotos; // by album: its photos counted
  std::vector<bool> _shown;               // by album: its line was told
  bool _passedEnd = false;                // the steps applied reached the point where the run ended
  std::int64_t _dropped = 0;              // photos handed out and dropped when the run stopped
  std::int64_t _number = 0;               // the last photo handed out, counted over the whole run
  std::int64_t _takenBack = 0;            // photos whose results were taken back in order
  std::int64_t _inFlight = 1;             // photos out (handed out, not yet taken back) at most
  std::int64_t _written = 0;
  std::array<std::int64_t, kPhotoOutcomes> _notCopied{};
  std::int64_t _albumsCopied = 0;
  std::int64_t _flushed = 0;
  std::int64_t _handedToWorkers = 0;
  std::int64_t _backFromWorkers = 0;
  std::int64_t _lastCheck = 0; // of the export folder and the device
};
