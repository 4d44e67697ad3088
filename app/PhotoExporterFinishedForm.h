#pragma once
// The result page of a copy: the result text, the export folder opened on
// request, and "Back" to the summary page.

#include "FolderItem.h"
#include "HelperWindowFWS.h"

class StaticTextFlickerFree;

class PhotoExporterFinishedForm : public HelperWindowFWS {
  Q_OBJECT
public:
  PhotoExporterFinishedForm(QString message, FolderItem destination, QWidget* parent = nullptr);

  // Puts the result text on the page, then pushes it (kept).
  void Show();
  std::shared_ptr<::Toolbar> Toolbar() override;
  void ToolbarAction(MainWindowFWSToolbar* toolbar, ToolItem* item) override;

  StaticTextFlickerFree* txtProgress() const { return _txtProgress; }
  const FolderItem& Destination() const { return _destination; }

private:
  FolderItem _destination;
  QString _finalMessage;
  StaticTextFlickerFree* _txtProgress;
};
