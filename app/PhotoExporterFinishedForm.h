#pragma once
// The result page of a copy: the result text, under it what went wrong (when
// anything did), the export folder opened on request (or, where nothing can
// open it, named in a message) while it holds the photos copied, and "Back" to
// the summary page.
// Each line is as tall as its text at the page's width, so a long line or a large desktop font wraps it
// instead of cutting it off.
//
// "Show Copied Files" is offered only for a folder that the copy left holding
// photos (OfferFolder). Each press looks at the folder again, on the disk's
// thread while the page waits parked: a folder that has gone since, or no
// longer holds the photos, is told so in plain words and no longer offered;
// while the disk does not answer the page says so.

#include "CopiedFolder.h"
#include "DesktopLaunch.h"
#include "FolderItem.h"
#include "HelperWindowFWS.h"
#include "Thread.h"

#include <optional>

class NotAnsweringLine;
class StaticTextFlickerFree;

class PhotoExporterFinishedForm : public HelperWindowFWS {
  Q_OBJECT
public:
  PhotoExporterFinishedForm(QString message, FolderItem destination, QString detail = {},
                            QWidget* parent = nullptr);

  // The folder that holds the photos copied, offered by "Show Copied Files".
  // Set before Show; without it the page offers no folder.
  void OfferFolder(CopiedFolder folder) { _copied = std::move(folder); }
  // Puts the result text on the page, then pushes it (kept).
  void Show();
  std::shared_ptr<::Toolbar> Toolbar() override;
  void ToolbarAction(MainWindowFWSToolbar* toolbar, ToolItem* item) override;

  StaticTextFlickerFree* txtProgress() const { return _txtProgress; }
  StaticTextFlickerFree* txtDetail() const { return _txtDetail; }
  const FolderItem& Destination() const { return _destination; }
  // The look at the folder that a press of "Show Copied Files" set off has
  // ended, and the folder, where it is still there, was handed to the desktop.
  bool Looked() const { return !_look.IsRunning() && _opensAhead == 0; }
  NotAnsweringLine* NotAnswering() const { return _notAnswering; }

  // What the page says of a folder that cannot be shown.
  static QString GoneText(const FolderItem& folder);
  static QString NoPhotosText(const FolderItem& folder);
  static QString NotAnsweredText(const FolderItem& folder);

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

private:
  void LayOutLines();
  void thrLook_Run();
  void ShowFromEventLoop(const FolderItem& folder);
  void ShowCopiedFiles(const FolderItem& folder);
  void TellWhereThePhotosAre(DesktopLaunch::Failure failure, const FolderItem& folder);

  FolderItem _destination;
  QString _finalMessage;
  QString _detail;
  std::optional<CopiedFolder> _copied;
  int _opensAhead = 0; // folders that a look handed to the event loop to open
  StaticTextFlickerFree* _txtProgress;
  StaticTextFlickerFree* _txtDetail;
  NotAnsweringLine* _notAnswering;
  // Last, so that it is unwound before anything it uses goes.
  Thread _look{Life()};
};
