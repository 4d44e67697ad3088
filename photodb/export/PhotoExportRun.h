#pragma once
// One export of albums into a folder, the way the export page shows it and the
// headless exporter runs it: a folder per album named by its cleaned title,
// "<title> <id>.jpg" per photo, in album order.
//
// The caller's thread only finds the renditions (the device, and the opening
// of its thumbnail files, stay with that thread), hands them to a pool of
// workers, which read, encode and write them, and takes the results back in
// album order. It holds open the few thumbnail files it read last
// (RecentSourceFiles), however many the device holds. On a fiber it gives way
// after each photo and waits parked, so the event loop goes on; what waits for
// the device (opening a file of a mounted volume, closing one) is done on other
// threads meanwhile. Finish, after Run, waits until every file and folder it
// wrote is on the disk (ExportFlushes). Nothing else is flushed: not the local
// copies of the thumbnail files, nor anything another program writes.
//
// What it tells and counts follows the photos written, never the hand-out that
// runs ahead of them. An album's line is told with its first photo: when that
// photo's file is put in place (or it failed on its own), in album order; an
// album without photos has its line told when the run comes to it. An album
// folder counts, and is there, only once a photo is written into it: the
// folder is made with that photo, so no album folder is left without a photo,
// Stop or not. After a full disk, a lost device or a folder that is gone, no
// album line more is told.
//
// The counts are the files on the disk (ExportCounts): a photo counts once its
// file is in place, and one that lands on a file this run wrote already adds
// none; a file that could not be flushed is taken out again: removed, no longer
// counted, and told among the photos not copied. One that could not be removed
// either stays counted, as does each photo of a folder whose flush failed:
// they are told apart, as photos the disk may not hold. The counts are final
// once Finish returns.
//
// Albums and files are known by the names the disk gives them: where it takes
// two titles as one name, both albums' photos go to one folder and count
// there; where it refuses a title, the photos go to the folder it takes in
// its place (ExportFolders), or fail alone when it takes none.
//
// A process out of descriptors gives no photo up at once: the run lets go of
// what it holds between photos (the source files used last, the files waiting
// for their flush, flushed now, the album folders held open), waits for the
// photos under way, holds half as many of each from then on, and tries the
// photo again on its own; only a photo refused then too is not copied, for
// "too many files are open". A copy that fits one photo at a time copies
// every photo, at any limit.
//
// Everything is written through the export folder held open (ExportFolders):
// an export folder or album folder moved, removed or replaced meanwhile ends
// the run as a folder that cannot be written to, and nothing goes elsewhere.
//
// The disk copied to is waited for as a device is: every call to it goes
// through its DestinationDisk, the workers' writes, links and flushes as the
// run's own (the folder checks, the folders opened for their flush, the
// removals), which wait parked on its thread; the window's thread never makes
// one, nor closes a folder of the run. A disk that stops answering holds a
// worker or that thread, never the run: it gets the disk's patience without a
// sign of work, at any point of the run and of Finish, and less once Stop was
// pressed or the run ended early (DestinationDisk). Then the run gives up on
// it and ends (NotAnswering, unless it had ended before): a photo whose
// commit got no answer is told as stopped (and undone should it come back),
// and a file whose flush got no answer stays counted and is told as one the
// disk may not hold whole; nothing more is asked of that disk, and the album
// folders and export folder the run made and left empty go once the disk
// answers again, on its thread. Once every file and folder written is on the
// disk (or told as not), the run is settled: the removal of empty folders
// after that asks nothing of a folder that holds photos, and whatever it
// meets changes neither the counts nor the ending. While a call to the device
// or the destination has gone kNotAnsweringMs without a sign of work, the
// running fiber's wait notice hears which one (WaitNotice).
//
// The device the photos come from is the caller's: it tells whether it is
// still there (DevicePresent). Its calls are counted with those of its other
// readers (DeviceLane): a device that holds a call of an earlier copy, or of
// the summary's look at the photos, gets no worker of this run until it
// answers, as a disk that holds one does not.

#include "AlbumsTold.h"
#include "ExportCounts.h"
#include "ExportFlushes.h"
#include "ExportFolders.h"
#include "ExportSteps.h"
#include "ExportWorkerPool.h"
#include "RecentSourceFiles.h"

#include <DestinationDisk.h>
#include <FolderHandle.h>
#include <FolderItem.h>
#include <Lifetime.h>
#include <QHash>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ImageAlbum;
class iPodImage;

class PhotoExportRun {
public:
  struct Options {
    int Workers = 0;  // worker threads; 0: one per core
    int InFlight = 0; // photos handed out and not yet taken back in order; 0: four per worker
    std::int64_t MemoryBudget = std::int64_t{384} << 20;
    bool Png = false; // PNG files of the decoded colours instead of JPEG
    // The export folder was made for this run: Finish removes it when the run
    // wrote nothing into it, but for a run over no albums at all that went to
    // its end, whose result shows the empty folder.
    bool RemoveEmptyExportFolder = false;
    // On the worker, as it begins the photo of this file name (a test holds one up).
    std::function<void(const QString&)> Began{};
    // As that photo's try ends, before its result is told: on the worker (where
    // no worker thread starts, on the thread that made its last step). A test
    // gives back what it held up for that try alone.
    std::function<void(const QString&)> Ended{};
  };
  // NoThread: the system would not start a thread the photos need (on a
  // fiber, where the window's thread may not do them); nothing was handed out.
  // NotAnswering: the disk copied to kept a call waiting past the run's patience.
  enum class Ending { Complete, Stopped, DiskFull, ReadOnly, Disconnected, NoThread, NotAnswering };
  // How long a device or a destination may keep a call before it is told as
  // not answering, and how long the destination is waited for after Stop.
  static constexpr int kNotAnsweringMs = platform::DestinationDisk::kNotAnsweringMs;

  // Into the held folder `destination` on `disk`.
  PhotoExportRun(std::vector<std::shared_ptr<ImageAlbum>> albums,
                 std::shared_ptr<platform::DestinationDisk> disk, FolderHandle destination, Options options);
  // Into the folder at `destination`, opened now on the calling thread (a
  // program without a window), on the disk of the folder that holds it.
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
  // Ends the run as StopRequested does, and at once: also while its fiber
  // waits for the device (a thumbnail file being opened). The photos under
  // way are dropped, told as stopped: a worker that a device holds in a read
  // is left to end on its own, and nothing of its photo is written or
  // counted. Finish then waits only for what was put in place. From the
  // event loop, or from the run's own callbacks.
  void Stop();
  // Whether the device the photos come from is still there: asked every few
  // dozen milliseconds and after a rendition could not be read. Unset: it is.
  std::function<bool()> DevicePresent;
  std::function<void(const QString& line)> Log;
  // Told of each file and folder of this run once it is on the disk.
  std::function<void(const QString& path)> Flushed;

  void Run();
  // Waits until every file and folder the run wrote is on the disk, taking out
  // the files that could not be flushed. Before the result is told. A run
  // that goes without it (its fiber ended under it) removes, on a thread of
  // its own that the program's end waits for, the folders it made and left
  // empty (the export folder too, with RemoveEmptyExportFolder).
  void Finish();

  Ending GetEnding() const { return _end.How; }
  // The photos' files in place (once Finish returned: on the disk).
  std::int64_t Written() const { return _counts.Files(); }
  // Photos copied with the file of an earlier photo of the run: not among Written.
  std::int64_t Repeats() const { return _counts.Repeats(); }
  // Files that were tried and not copied for `outcome` (any but Written and
  // Cancelled): Unreadable, the rendition gave no picture; Damaged, the photo
  // database does not tell where to find it; TooManyFiles, the process had no
  // descriptor left for its files; the others, its file could not be written
  // or flushed. The photos dropped or never tried after the run ended are not
  // among them.
  std::int64_t NotCopied(PhotoOutcome outcome) const { return _counts.NotCopied(outcome); }
  // Photos not copied whose file is counted among NotCopied already (two
  // albums' photo that the disk takes as one file, say).
  std::int64_t NotCopiedRepeats() const { return _counts.NotCopiedRepeats(); }
  // Album folders that hold a photo of this run.
  std::int64_t AlbumsCopied() const { return _counts.AlbumFolders(); }
  // Albums copied into a folder named other than their title (each told in the log).
  std::int64_t AlbumsRenamed() const { return _told.Renamed(); }
  // Photos copied (among Written and Repeats) whose file or folder could not
  // be flushed: the disk may not hold them.
  std::int64_t Unsettled() const { return _counts.UnsettledPhotos(); }
  // Files and folders flushed to the disk so far.
  std::int64_t FlushedCount() const { return _flushes.Count(); }
  // The most bytes of photos written and not yet flushed at once (once Finish returned).
  std::int64_t MostUnflushedBytes() const { return _end.MostUnflushedBytes; }
  // Photos handed out so far, in album order, the one waiting for room
  // included (a test watches the photos in flight).
  std::int64_t HandedOut() const { return _steps.HandedOut(); }
  // Finish removed the export folder (RemoveEmptyExportFolder).
  bool ExportFolderRemoved() const { return _end.ExportFolderRemoved; }
  // The run gave up on a destination that did not answer, before every file
  // it wrote was on the disk or told as not (a give-up in the clean-up after
  // that costs the run nothing).
  bool GaveUpOnTheDisk() const { return _end.GaveUp; }
  const std::shared_ptr<platform::DestinationDisk>& Disk() const { return _disk; }

private:
  using Step = ExportSteps::Step;
  // How the run ends.
  struct End {
    Ending How = Ending::Complete;
    QString Why;
    bool ExportFolderRemoved = false;
    bool HandedBack = false; // what was under way when the run gave up on the disk was taken back
    std::int64_t MostUnflushedBytes = 0;
    // Every file and folder written is on the disk, or told as not: the counts are final.
    bool Settled = false;
    bool GaveUp = false; // on the disk, before the run was settled
  };

  bool WaitBehindEarlierCalls();
  ExportWorkerPool::Options PoolOptions() const;
  void HandOutAll();
  void NoteWorkerThreads(const ExportWorkerPool::Options& asked);
  void HandOutAlbum(std::size_t album);
  // What WaitForRoom found: room, photos to try again first, or the end of the run.
  enum class Room { Made, TryAgainFirst, None };
  void HandOutPhoto(std::size_t album, std::int64_t inAlbum, const std::shared_ptr<iPodImage>& image,
                    const QString& folder);
  bool LocateRendition(iPodImage& image, ExportJob& job, ExportResult& failure);
  bool LocateAndFill(Step& step, std::uint64_t sequence, ExportJob& job);
  Room WaitForRoom(std::int64_t cost);
  bool TryAgainRefused();
  bool TryAgainAlone(std::uint64_t sequence);
  bool LetGoOfHeldFiles();
  void LetGoOfFilesBetweenPhotos();
  bool WaitForPhotosUnderWay();
  bool StopAsked();
  bool FolderAndDeviceStillThere(bool checkNow);
  bool WaitForResultsAWhile();
  void CollectResults(int waitMs);
  void Receive(const ExportResult& result);
  void ApplyInOrder();
  void ApplyPhoto(Step& step);
  void ApplyRepeat(Step& step);
  void TellAlbum(std::size_t album, const QString& folder);
  void ExpectAlbumFolders();
  void LearnAlbumFolder(std::size_t album, const QString& asked, const QString& onDisk);
  void TellAlbumFolder(std::size_t album, const QString& asked);
  QString WhyNamed(const QString& asked, const ExportFolders::AlbumPlace& named) const;
  void NameAlbumFolders(const QStringList& folders);
  void LogCopiedAfterAll(const Step& step) const;
  void TakeOutUnflushed(const UnflushedFile& file);
  void KeepUnflushed(const UnflushedFile& file, const QString& why);
  void TellUnflushedFolder(const UnflushedFolder& folder);
  void WaitForTheRest();
  void DropWhatIsUnderWay();
  void WaitForFlushes();
  void FinishWithoutWorkers();
  void CleanUp();
  void LeaveCleanUpToTheDisk();
  bool Answering();
  void GiveUpOnDisk();
  template <class F> auto OnDisk(F call);
  void LetGoOfPool();
  bool ExportFolderToGo() const;
  void EndRun(Ending ending, const QString& why);
  void EndRunFor(PhotoOutcome outcome, const QString& why);
  static bool EndsTheRun(PhotoOutcome outcome);
  void LogPhotosNotFound();
  void LogPhotosNotTried();
  void LogSkipped(const Step& step, const QString& why) const;
  void LogLine(const QString& line) const;

  std::vector<std::shared_ptr<ImageAlbum>> _albums;
  std::shared_ptr<platform::DestinationDisk> _disk;
  std::shared_ptr<ExportFolders> _folders;
  Options _options;
  ExportWorkerPool::Handle _pool;
  RecentSourceFiles _sources;
  ExportFlushes _flushes;
  ExportCounts _counts;
  ExportSteps _steps;
  AlbumsTold _told;
  QStringList _askedFolders; // the name of each album's folder, as asked for: its cleaned title
  End _end;
  std::int64_t _lastCheckMs = 0; // of the export folder and the device
  // What the hand-out works for: Stop closes it, and a fiber parked in a wait
  // for the device inside it wakes and leaves that wait behind.
  platform::Lifetime _handingOut;
};
