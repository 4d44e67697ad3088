#include "PhotoExporterFinishedForm.h"

#include "DesktopOpener.h"
#include "NotAnsweringLine.h"
#include "PhotoExporterFinishedToolbar.h"
#include "StaticTextFlickerFree.h"

#include <AppServices.h>
#include <DestinationDisk.h>
#include <EventLoopPost.h>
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
      _txtDetail(new StaticTextFlickerFree(this)), _notAnswering(new NotAnsweringLine(this)) {
  resize(443, 156);
  using A = AnchoredLayout;
  _txtProgress->setGeometry(20, 20, 403, kLineHeight);
  LockToEdges(_txtProgress, A::Left | A::Top | A::Right);
  _txtProgress->SetText(QStringLiteral("Progress"));
  _txtDetail->setGeometry(20, 20 + kLineHeight + kLineGap, 403, kLineHeight);
  LockToEdges(_txtDetail, A::Left | A::Top | A::Right);
  _txtDetail->hide();
  LockToEdges(_notAnswering, A::Left | A::Right | A::Bottom);
  _look.OnRun = [this] { thrLook_Run(); };
}

QString PhotoExporterFinishedForm::GoneText(const FolderItem& folder) {
  return QStringLiteral("The folder \"") + folder.NativePath() +
         QStringLiteral("\" is no longer there: it was moved or removed after the copy.");
}

QString PhotoExporterFinishedForm::NoPhotosText(const FolderItem& folder) {
  return QStringLiteral("The folder \"") + folder.NativePath() +
         QStringLiteral("\" no longer holds the copied photos: they were moved or removed after the copy.");
}

QString PhotoExporterFinishedForm::NotAnsweredText(const FolderItem& folder) {
  return QStringLiteral("The disk that holds the folder \"") + folder.NativePath() +
         QStringLiteral("\" did not answer, so the folder cannot be shown.");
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
  return std::make_shared<PhotoExporterFinishedToolbar>(_copied.has_value());
}

void PhotoExporterFinishedForm::ToolbarAction(MainWindowFWSToolbar*, ToolItem* item) {
  if (!item) return;
  if (item->Name() == QLatin1String("tbrBack"))
    Close();
  else if (item->Name() == QLatin1String("tbrShow") && _copied && Looked())
    _look.Run();
}

// The folder is opened only while it still holds the photos; one that has
// gone since is no longer offered. A disk that did not answer may yet: the
// folder stays offered.
void PhotoExporterFinishedForm::thrLook_Run() {
  const NotAnsweringLine::Watch notAnswering(_notAnswering);
  const CopiedFolder copied = *_copied;
  const auto disk = platform::DestinationDisk::For(copied.Item().Parent().NativePath());
  const auto state = disk->Call([copied] { return copied.Look(); });
  if (state == CopiedFolder::State::HoldsPhotos) return ShowFromEventLoop(copied.Item());
  if (!state) return App().MsgBox(NotAnsweredText(copied.Item()));
  _copied.reset();
  ToolbarChanged();
  App().MsgBox(*state == CopiedFolder::State::Gone ? GoneText(copied.Item()) : NoPhotosText(copied.Item()));
}

// The desktop's opener is a process of its own: it is started from the event
// loop once the look has ended, never from a fiber (nor while one waits).
void PhotoExporterFinishedForm::ShowFromEventLoop(const FolderItem& folder) {
  ++_opensAhead;
  platform::PostToEventLoop([page = QPointer<PhotoExporterFinishedForm>(this), folder] {
    if (!page) return;
    --page->_opensAhead;
    page->WhileOpen([&] { page->ShowCopiedFiles(folder); });
  });
}

// A desktop without a program to open folders would otherwise show nothing at
// all: the user is told where the photos are instead.
void PhotoExporterFinishedForm::ShowCopiedFiles(const FolderItem& folder) {
  DesktopOpener::Open(
      folder, [page = QPointer<PhotoExporterFinishedForm>(this), folder](DesktopLaunch::Failure failure) {
        if (page) page->WhileOpen([&] { page->TellWhereThePhotosAre(failure, folder); });
      });
}

void PhotoExporterFinishedForm::TellWhereThePhotosAre(DesktopLaunch::Failure failure,
                                                      const FolderItem& folder) {
  const QString none = failure == DesktopLaunch::Failure::NoProgram
                           ? QStringLiteral("No program to open folders was found. ")
                           : QStringLiteral("The program that opens folders failed. ");
  App().MsgBox(none + QStringLiteral("The copied photos are in the folder \"") + folder.NativePath() +
               QStringLiteral("\"."));
}
