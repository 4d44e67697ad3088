#include "HelperWindowFWS.h"

#include "AppServices.h"
#include "CancellationScope.h"
#include "LineStack.h"
#include "MainWindowFWS.h"
#include "Timer.h"

#include <QCoreApplication>
#include <QPointer>

HelperWindowFWS::HelperWindowFWS(QWidget* parent) : QWidget(parent), _locks(new AnchoredLayout(this)) {}

LineStack* HelperWindowFWS::StackLines(const QList<QWidget*>& lines) {
  return new LineStack(this, _locks, lines);
}

HelperWindowFWS::~HelperWindowFWS() = default;

void HelperWindowFWS::Show(bool keep) {
  MainWindowFWS::Instance().Push(this, keep);
}

void HelperWindowFWS::ShowModal(bool keep) {
  Show(keep);
}

void HelperWindowFWS::Close() {
  if (IsClosing()) return;
  hide();
  StopTimers();
  Event_Close();
  _life.Close([page = QPointer<HelperWindowFWS>(this)] {
    if (page) page->deleteLater();
  });
  // Taken off the stack once it is closing: the Pop closes the pages that go
  // along with it, and leaves this one alone.
  if (MainWindowFWS::HasInstance()) MainWindowFWS::Instance().Remove(this);
}

// A timer of a closed page that fired would act for a page that is gone.
void HelperWindowFWS::StopTimers() {
  for (Timer* timer : findChildren<Timer*>())
    timer->SetMode(Timer::ModeOff);
}

void HelperWindowFWS::ToolbarChanged() {
  if (MainWindowFWS::HasInstance()) MainWindowFWS::Instance().ShowToolbarAgain(this);
}

std::shared_ptr<::Toolbar> HelperWindowFWS::Toolbar() {
  return nullptr;
}

void HelperWindowFWS::ToolbarAction(MainWindowFWSToolbar*, ToolItem*) {}

QString HelperWindowFWS::Title() const {
  if (!_title.isEmpty()) return _title;
  if (HasApp()) return App().ProgramName();
  return QCoreApplication::applicationName();
}

void HelperWindowFWS::OpenOnce() {
  if (_opened) return;
  _opened = true;
  platform::CancellationScope inside(_life);
  // A page starts unlocked (it keeps its size when the window is resized),
  // unless the host already made it fill a window whose size the user chose.
  Event_Open();
}
