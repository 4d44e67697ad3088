#pragma once
// The result page of a copy: the result text, under it what went wrong (when
// anything did), the export folder opened on request (or, where nothing can
// open it, named in a message) while there is one, and "Back" to the summary page.
// Each line is as tall as its text at the page's width, so a long line or a large desktop font wraps it
// instead of cutting it off.

#include "FolderItem.h"
#include "DesktopLaunch.h"
#include "HelperWindowFWS.h"

class StaticTextFlickerFree;

class PhotoExporterFinishedForm : public HelperWindowFWS {
  Q_OBJECT
public:
  PhotoExporterFinishedForm(QString message, FolderItem destination, QString detail = {},
                            QWidget* parent = nullptr);

  // The copy wrote nothing and removed the export folder: there is no folder
  // to show. Set before Show.
  void SetFolderRemoved() { _folderRemoved = true; }
  // Puts the result text on the page, then pushes it (kept).
  void Show();
  std::shared_ptr<::Toolbar> Toolbar() override;
  void ToolbarAction(MainWindowFWSToolbar* toolbar, ToolItem* item) override;

  StaticTextFlickerFree* txtProgress() const { return _txtProgress; }
  StaticTextFlickerFree* txtDetail() const { return _txtDetail; }
  const FolderItem& Destination() const { return _destination; }

protected:
  void resizeEvent(QResizeEvent* event) override;
  bool event(QEvent* event) override;

private:
  void LayOutLines();
  void ShowCopiedFiles();
  void TellWhereThePhotosAre(DesktopLaunch::Failure failure);

  FolderItem _destination;
  QString _finalMessage;
  QString _detail;
  bool _folderRemoved = false;
  StaticTextFlickerFree* _txtProgress;
  StaticTextFlickerFree* _txtDetail;
};
