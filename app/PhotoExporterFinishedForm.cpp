#include "PhotoExporterFinishedForm.h"

#include "DesktopOpener.h"
#include "PhotoExporterFinishedToolbar.h"
#include "StaticTextFlickerFree.h"

PhotoExporterFinishedForm::PhotoExporterFinishedForm(QString message, FolderItem destination, QWidget* parent)
    : HelperWindowFWS(parent), _destination(std::move(destination)), _finalMessage(std::move(message)),
      _txtProgress(new StaticTextFlickerFree(this)) {
  resize(443, 156);
  _txtProgress->setGeometry(20, 20, 403, 20);
  LockToEdges(_txtProgress, AnchoredLayout::Left | AnchoredLayout::Top | AnchoredLayout::Right);
  _txtProgress->SetText(QStringLiteral("Progress"));
}

void PhotoExporterFinishedForm::Show() {
  _txtProgress->SetText(_finalMessage);
  HelperWindowFWS::Show(true);
}

std::shared_ptr<::Toolbar> PhotoExporterFinishedForm::Toolbar() {
  return std::make_shared<PhotoExporterFinishedToolbar>();
}

void PhotoExporterFinishedForm::ToolbarAction(MainWindowFWSToolbar*, ToolItem* item) {
  if (!item) return;
  if (item->Name() == QLatin1String("tbrBack"))
    Close();
  else if (item->Name() == QLatin1String("tbrShow"))
    DesktopOpener::Open(_destination);
}
