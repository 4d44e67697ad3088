#include "PhotoExporterFinishedForm.h"

#include "DesktopOpener.h"
#include "PhotoExporterFinishedToolbar.h"
#include "StaticTextFlickerFree.h"

#include <AppServices.h>
#include <QEvent>
#include <QPointer>
#include <algorithm>

namespace {
constexpr int kLineHeight = 20;
// Between the result and the detail line.
constexpr int kLineGap = 12;
// Kept free under the last line.
constexpr int kBottomMargin = 20;
} // namespace

PhotoExporterFinishedForm::PhotoExporterFinishedForm(QString message, FolderItem destination, QString detail,
                                                     QWidget* parent)
    : HelperWindowFWS(parent), _destination(std::move(destination)), _finalMessage(std::move(message)),
      _detail(std::move(detail)), _txtProgress(new StaticTextFlickerFree(this)),
      _txtDetail(new StaticTextFlickerFree(this)) {
  resize(443, 156);
  using A = AnchoredLayout;
  _txtProgress->setGeometry(20, 20, 403, kLineHeight);
  LockToEdges(_txtProgress, A::Left | A::Top | A::Right);
  _txtProgress->SetText(QStringLiteral("Progress"));
  _txtDetail->setGeometry(20, 20 + kLineHeight + kLineGap, 403, kLineHeight);
  LockToEdges(_txtDetail, A::Left | A::Top | A::Right);
  _txtDetail->hide();
}

void PhotoExporterFinishedForm::Show() {
  _txtProgress->SetText(_finalMessage);
  _txtDetail->SetText(_detail);
  _txtDetail->setVisible(!_detail.isEmpty());
  LayOutLines();
  HelperWindowFWS::Show(true);
}

// The detail line stands under the result line however many lines that takes;
// the page's minimum height keeps both in view, and the host window makes
// room for it.
void PhotoExporterFinishedForm::LayOutLines() {
  int top = _txtProgress->y();
  int bottom = top;
  for (StaticTextFlickerFree* line : {_txtProgress, _txtDetail}) {
    if (line->isHidden()) continue;
    const int height = std::max(kLineHeight, line->heightForWidth(line->width()));
    line->setGeometry(line->x(), top, line->width(), height);
    bottom = top + height;
    top = bottom + kLineGap;
  }
  setMinimumHeight(bottom + kBottomMargin);
}

void PhotoExporterFinishedForm::resizeEvent(QResizeEvent* event) {
  HelperWindowFWS::resizeEvent(event);
  LayOutLines();
}

// A line asks for this when its text or font changed (the desktop's font, say).
bool PhotoExporterFinishedForm::event(QEvent* event) {
  if (event->type() == QEvent::LayoutRequest) LayOutLines();
  return HelperWindowFWS::event(event);
}

std::shared_ptr<::Toolbar> PhotoExporterFinishedForm::Toolbar() {
  return std::make_shared<PhotoExporterFinishedToolbar>(!_folderRemoved);
}

void PhotoExporterFinishedForm::ToolbarAction(MainWindowFWSToolbar*, ToolItem* item) {
  if (!item) return;
  if (item->Name() == QLatin1String("tbrBack"))
    Close();
  else if (item->Name() == QLatin1String("tbrShow"))
    ShowCopiedFiles();
}

// A desktop without a program to open folders would otherwise show nothing at
// all: the user is told where the photos are instead.
void PhotoExporterFinishedForm::ShowCopiedFiles() {
  DesktopOpener::Open(_destination,
                      [page = QPointer<PhotoExporterFinishedForm>(this)](DesktopLaunch::Failure failure) {
                        if (page) page->WhileOpen([&] { page->TellWhereThePhotosAre(failure); });
                      });
}

void PhotoExporterFinishedForm::TellWhereThePhotosAre(DesktopLaunch::Failure failure) {
  const QString none = failure == DesktopLaunch::Failure::NoProgram
                           ? QStringLiteral("No program to open folders was found. ")
                           : QStringLiteral("The program that opens folders failed. ");
  App().MsgBox(none + QStringLiteral("The copied photos are in the folder \"") + _destination.NativePath() +
               QStringLiteral("\"."));
}
