#pragma once
// The export page: writes every photo of the given albums as a JPEG file into
// one folder per album inside the export folder, with three progress lines and
// Stop, then hands over to the result page. Closed while it copies (the program
// quits), it ends the copy quietly: the files written stay whole, and the
// folders it made and left empty go, on a thread the program's end waits for
// while the disk answers (PhotoExportRun::Finish). The page's thread reads the photos
// and hands them to worker threads (PhotoExportRun); the lines follow the
// photos in album order as their files are written. A photo that cannot be
// decoded or saved is skipped and logged; a full or read-only disk, an export
// folder that is moved or replaced, a device that goes away and Stop end the
// copy at once, Stop even while a device that does not answer holds a photo
// up (that photo is told as stopped and never written), and a destination
// that does not answer holds the page no longer than the disk's patience
// (after Stop, or without any answer); while the device or the destination
// keeps a call waiting, the page says which one is not answering. The run always
// reaches the result page, which says what went wrong (ExportReport).
// Everything is written through the export folder held open since it was
// made; a copy that wrote nothing into it removes it. The result offers the
// folder only where it holds the photos copied (CopiedFolder).
//
// The page makes the export folder itself, on its thread: the disk copied to
// is waited for as a device is (DestinationDisk), so the window answers
// while the disk holds the making of the folder, the page says so, and Stop
// brings the result page within the disk's patience after Stop. Every call
// of the copy to that disk goes through the one DestinationDisk of the
// folder that holds the export folder.

#include "CopiedFolder.h"
#include "ExportReport.h"
#include "FolderHandle.h"
#include "FolderItem.h"
#include "HelperWindowFWS.h"
#include "PhotoExportRun.h"
#include "Thread.h"
#include "Timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ImageAlbum;
class NotAnsweringLine;
class StaticTextFlickerFree;

class PhotoExporterForm : public HelperWindowFWS {
  Q_OBJECT
public:
  // Into the folder `destination`; a nil one: into a new "Snapwick N" folder
  // of the Pictures folder, made as the page begins.
  PhotoExporterForm(std::vector<std::shared_ptr<ImageAlbum>> albums, FolderItem destination,
                    QWidget* parent = nullptr);
  ~PhotoExporterForm() override;

  std::shared_ptr<::Toolbar> Toolbar() override;
  void ToolbarAction(MainWindowFWSToolbar* toolbar, ToolItem* item) override;

  StaticTextFlickerFree* txt1() const { return _txt1; }
  StaticTextFlickerFree* txt2() const { return _txt2; }
  StaticTextFlickerFree* txt3() const { return _txt3; }
  Thread& Thread1() { return _thread1; }
  QString FinalResult() const { return _finalResult; }
  // The line under the result: what went wrong, or empty.
  QString FinalDetail() const { return _finalDetail; }
  // Set by a test to act after each photo of the run (the photo's running number).
  std::function<void(int)> AfterPhoto;
  // How the copy is spread over worker threads; a test may hand out one photo at a time.
  PhotoExportRun::Options Options;
  // Whether the device the photos come from is still there; unset: it is.
  std::function<bool()> DevicePresent;
  // Shown while a call to the device or the destination has waited long.
  NotAnsweringLine* NotAnswering() const { return _notAnswering; }

protected:
  void Event_Open() override;
  void resizeEvent(QResizeEvent* event) override;

private:
  class MadeFolder;
  void Thread1_Run();
  std::optional<FolderHandle> OpenExportFolder();
  static FolderHandle MakeNewFolder(platform::DestinationDisk& disk, FolderItem& made);
  static void LeaveFolderMaking(const std::shared_ptr<platform::DestinationDisk>& disk,
                                const std::shared_ptr<MadeFolder>& made);
  void LookAtCopiedFolder();
  void Copy(FolderHandle folder);
  void EndWithoutFolder(const QString& why);
  void CountPhotos();
  void ShowFirstState();
  void ShowAlbum(std::int64_t number, ImageAlbum& album);
  void ShowAlbumLine();
  void ShowPhoto(std::int64_t inAlbum, std::int64_t number, ImageAlbum& album);
  void ShowPhotoLines(std::int64_t inAlbum, std::int64_t number, ImageAlbum& album);
  void tmrShowExportFinishedForm_Action();

  FolderItem _destination;
  const bool _newFolder;                            // the export folder is made by the page
  std::shared_ptr<platform::DestinationDisk> _disk; // while the page copies: Stop hurries it
  std::vector<std::shared_ptr<ImageAlbum>> _albums;
  QString _finalResult;
  QString _finalDetail;
  CopiedFolder _copied;      // the export folder, as it was made or opened
  bool _offerFolder = false; // it holds the photos copied: the result offers it
  bool _noFolder = false;    // the export folder could not be made: the page goes
  bool _cancel = false;
  PhotoExportRun* _run = nullptr; // while it runs: Stop reaches it at once
  ExportReport::Photos _photos;   // Resolved: the total of the photo lines
  StaticTextFlickerFree* _txt1;
  StaticTextFlickerFree* _txt2;
  StaticTextFlickerFree* _txt3;
  QString _albumTitle; // of the album line, shortened to the line's width when shown
  std::int64_t _albumNumber = 0;
  NotAnsweringLine* _notAnswering;
  Timer _tmrShowExportFinishedForm;
  // Last, so that it is unwound before anything it uses goes.
  Thread _thread1{Life()};
};
