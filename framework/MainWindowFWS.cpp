#include "MainWindowFWS.h"

#include "AppFWS.h"
#include "CancellationScope.h"
#include "Exceptions.h"
#include "FlexibleSpaceToolbar.h"
#include "ScreenFit.h"
#include "UncaughtExceptions.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QGuiApplication>
#include <QLayout>
#include <QMenuBar>
#include <QScreen>
#include <QStyleHints>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdlib>

namespace {

QPointer<MainWindowFWS> gInstance;

// Marks a stack operation as under way for its whole extent.
class StackOperation {
public:
  explicit StackOperation(bool& busy) : _busy(busy) {
    if (_busy)
      throw RuntimeException(QStringLiteral("MainWindowFWS: a page-stack operation is already under way"));
    _busy = true;
  }
  ~StackOperation() { _busy = false; }
  StackOperation(const StackOperation&) = delete;
  StackOperation& operator=(const StackOperation&) = delete;

private:
  bool& _busy;
};

QString ProgramNameOrDefault() {
  return HasApp() ? App().ProgramName() : QCoreApplication::applicationName();
}

} // namespace

MainWindowFWS& MainWindowFWS::Instance() {
  if (!gInstance) {
    gInstance = new MainWindowFWS();
    gInstance->show();
    gInstance->WatchScreen();
  }
  return *gInstance;
}

void MainWindowFWS::WatchScreen() {
  QWindow* handle = windowHandle();
  if (!handle) return;
  connect(handle, &QWindow::screenChanged, this,
          [this](QScreen* screen) { platform::Guard([this, screen] { FollowScreen(screen); }); });
  FollowScreen(handle->screen());
}

bool MainWindowFWS::HasInstance() {
  return !gInstance.isNull();
}

void MainWindowFWS::DestroyInstance() {
  delete gInstance.data();
}

MainWindowFWS::MainWindowFWS() {
  setObjectName(QStringLiteral("MainWindowFWS"));
  _toolbar = new MainWindowFWSToolbar(this);
  addToolBar(Qt::TopToolBarArea, _toolbar);

  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  _separator = new QFrame(central);
  _separator->setObjectName(QStringLiteral("Separator1"));
  _separator->setFrameShape(QFrame::HLine);
  _separator->setFrameShadow(QFrame::Sunken);
  _separator->setFixedHeight(2);
  _separator->hide();
  _pageArea = new QWidget(central);
  _pageArea->setObjectName(QStringLiteral("PageArea"));
  _pageArea->installEventFilter(this);
  column->addWidget(_separator);
  column->addWidget(_pageArea, 1);
  setCentralWidget(central);

  connect(_toolbar, &QToolBar::actionTriggered, this,
          [this](QAction* action) { platform::Guard([&] { MainToolbar_Action(action); }); });

  setWindowTitle(ProgramNameOrDefault());
  mFlexibleToolbar = std::make_unique<FlexibleSpaceToolbar>(_toolbar);
  setMaximumSize(32000, 32000);
  SetContentSize(_contentSize, false);
  setMinimumSize(64, 64);
}

MainWindowFWS::~MainWindowFWS() = default;

HelperWindowFWS* MainWindowFWS::Page(int index) const {
  return mWindows.at(static_cast<std::size_t>(index)).data();
}

HelperWindowFWS* MainWindowFWS::TopPage() const {
  return mWindows.empty() ? nullptr : mWindows.back().data();
}

void MainWindowFWS::SetMenuBarFWS(QMenuBar* menuBar) {
  setMenuBar(menuBar);
  // A child added to a window already on screen stays hidden until shown, and
  // a hidden menu bar counts for nothing in the window's height: the pages
  // would lose its height at their bottom.
  if (menuBar) menuBar->show();
  SetContentSize(_contentSize, false);
  if (TopPage()) KeepOnScreen();
}

void MainWindowFWS::Push(HelperWindowFWS* page, bool keep) {
  RequireObject(page, "MainWindowFWS.Push: no page");
  {
    StackOperation operation(_busy);
    const std::shared_ptr<::Toolbar> tb = page->Toolbar();
    const QSize size = page->size();
    mKeep.push_back(keep);
    mWidths.push_back(size.width());
    mHeights.push_back(size.height());
    if (tb) CloneToolbar(*tb);
    _toolbar->setVisible(tb != nullptr);
    _separator->setVisible(tb != nullptr);
    if (UserChoseSize())
      FillWindowWith(*page, size);
    else if (page->ResizeAutomatically)
      SetContentSize(size, true);
    else
      SetContentSize(_contentSize.expandedTo(size), false);
    if (HelperWindowFWS* covered = TopPage()) covered->hide();
    page->setParent(_pageArea);
    page->setGeometry(0, 0, size.width(), size.height());
    page->show();
    page->raise();
    mWindows.emplace_back(page);
    FitTopPage();
    KeepOnScreen();
  }
  page->OpenOnce();
  FocusTopPage();
}

void MainWindowFWS::Pop() {
  if (mWindows.empty()) return;
  std::vector<QPointer<HelperWindowFWS>> removed;
  {
    StackOperation operation(_busy);
    do {
      if (HelperWindowFWS* page = mWindows.back().data()) page->hide();
      removed.push_back(mWindows.back());
      mWindows.pop_back();
      mWidths.pop_back();
      mHeights.pop_back();
      mKeep.pop_back();
    } while (!mWindows.empty() && !mKeep.back());

    if (HelperWindowFWS* top = TopPage()) {
      ShowToolbarOf(top);
      top->show();
      top->raise();
      setWindowTitle(top->Title());
      const QSize stored(mWidths.back(), mHeights.back());
      if (UserChoseSize())
        FillWindowWith(*top, stored);
      else if (top->ResizeAutomatically)
        SetContentSize(stored, true);
      FitTopPage();
      KeepOnScreen();
      FocusTopPage();
    }
  }
  // Nothing can bring a page back once it is off the stack: what it holds
  // open (the export folder, say) goes with it, not at the quit.
  for (const QPointer<HelperWindowFWS>& page : removed)
    if (page) page->Close();
  if (mWindows.empty()) close();
}

void MainWindowFWS::Remove(HelperWindowFWS* page) {
  if (!page) return;
  if (page == TopPage()) return Pop();
  const auto at = std::find(mWindows.begin(), mWindows.end(), page);
  if (at == mWindows.end()) return;
  StackOperation operation(_busy);
  const auto index = at - mWindows.begin();
  mWindows.erase(at);
  mWidths.erase(mWidths.begin() + index);
  mHeights.erase(mHeights.begin() + index);
  mKeep.erase(mKeep.begin() + index);
}

void MainWindowFWS::Lock() {
  if (HelperWindowFWS* top = TopPage()) {
    top->SetLocked(true);
    FitTopPage();
  }
}

void MainWindowFWS::ShowToolbarAgain(HelperWindowFWS* page) {
  if (page && page == TopPage()) ShowToolbarOf(page);
}

void MainWindowFWS::ShowToolbarOf(HelperWindowFWS* page) {
  const std::shared_ptr<::Toolbar> tb = page->Toolbar();
  if (tb) CloneToolbar(*tb);
  _toolbar->setVisible(tb != nullptr);
  _separator->setVisible(tb != nullptr);
}

void MainWindowFWS::CloneToolbar(const ::Toolbar& tb) {
  // Cleared first: an item that the old and the new set share stays exactly once.
  _toolbar->Clear();
  for (int i = 0; i < tb.Count(); ++i)
    _toolbar->Append(tb.Item(i));
  _toolbarChanged.start();
  mFlexibleToolbar = std::make_unique<FlexibleSpaceToolbar>(_toolbar);
  mFlexibleToolbar->Resize();
}

int MainWindowFWS::ChromeHeight() {
  if (QLayout* column = centralWidget()->layout()) column->invalidate();
  QLayout* outer = layout();
  outer->invalidate();
  return outer->totalMinimumSize().height() - _pageArea->minimumHeight();
}

QSize MainWindowFWS::WindowSizeFor(QSize content) {
  return {content.width(), content.height() + ChromeHeight()};
}

void MainWindowFWS::SetContentSize(QSize size, bool exact) {
  _contentSize = size;
  const QSize window = WindowSizeFor(size).boundedTo(ScreenFit::LargestClient(*this));
  if (exact) {
    // A larger minimum grows the window to it first, a size asked for too.
    const QSize grown = this->size().expandedTo(window);
    if (grown != this->size()) NoteAskedSize(grown);
    setMinimumSize(window);
  }
  _requestedWindowSize = window.expandedTo(minimumSize());
  NoteAskedSize(_requestedWindowSize);
  resize(window);
}

void MainWindowFWS::NoteAskedSize(QSize size) {
  if (!_askedSizes.empty() && _askedSizes.back() == size) return;
  _askedSizes.push_back(size);
  // An answer this far behind is not waited for.
  if (_askedSizes.size() > 16) _askedSizes.erase(_askedSizes.begin());
}

bool MainWindowFWS::WasAskedFor(QSize size) const {
  return size == _requestedWindowSize ||
         std::find(_askedSizes.begin(), _askedSizes.end(), size) != _askedSizes.end();
}

// The window system answers our requests in the order we made them, each
// answer maybe long after the next request (a busy X server; Qt passes on
// the last of the answers it holds at once, an earlier one when the later
// ones have not come yet). An answer forgets the requests before it; a size
// of the window system's own means it answered all of them. The window takes
// the window system's size as it stands, which is not always the answer's.
bool MainWindowFWS::IsOwnResize(const QResizeEvent& event) {
  if (event.spontaneous()) {
    const auto asked = std::find(_askedSizes.begin(), _askedSizes.end(), event.size());
    _askedSizes.erase(_askedSizes.begin(), asked);
  }
  return WasAskedFor(size());
}

bool MainWindowFWS::UserChoseSize() const {
  return (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) || !WasAskedFor(size());
}

// The size the user gave the window, or its maximised or full-screen state,
// outlasts every page: the page fills the window, which grows only where the
// page needs more room than it has.
void MainWindowFWS::FillWindowWith(HelperWindowFWS& page, QSize size) {
  page.SetLocked(true);
  _contentSize = page.ResizeAutomatically ? size : _contentSize.expandedTo(size);
  const QSize window = WindowSizeFor(size).boundedTo(ScreenFit::LargestClient(*this));
  if (windowState() & Qt::WindowFullScreen) return;
  if (page.ResizeAutomatically) setMinimumSize(window);
  if (!(windowState() & Qt::WindowMaximized)) resize(this->size().expandedTo(window));
}

// The window stands centred on its screen's free area, at the size of its
// page: centred while it was still empty, it would grow from there past the
// bottom edge. While it stands where it was put, each page of another size
// centres it again: placed once for a first page that shows only for a moment
// (the update check's, a short one), it would keep that page's top edge and
// reach down to the screen's bottom edge with the next. A place the user
// chose is kept for as long as the whole window fits there; else the window
// is centred.
void MainWindowFWS::KeepOnScreen() {
  if (windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) return;
  _userPlaced = ScreenFit::Place(*this, _userPlaced || MovedByUser());
  _placed = true;
  _placedFrame = ScreenFit::FrameMargins(*this);
  _placedAt = frameGeometry().topLeft();
  _placedClientAt = geometry().topLeft();
}

// The window manager frames a window after it was placed, keeping either the
// frame's corner or the client's where it was: neither moving is the user's
// doing.
bool MainWindowFWS::MovedByUser() const {
  return _placed && frameGeometry().topLeft() != _placedAt && geometry().topLeft() != _placedClientAt;
}

// A screen whose free area changes (a panel added, a lower resolution) or
// another screen the window was moved to is checked as a page change is.
void MainWindowFWS::FollowScreen(QScreen* screen) {
  disconnect(_screenWatch);
  if (screen)
    _screenWatch = connect(screen, &QScreen::availableGeometryChanged, this,
                           [this] { platform::Guard([this] { KeepPlaceOnScreen(); }); });
  KeepPlaceOnScreen();
}

void MainWindowFWS::KeepPlaceOnScreen() {
  if (_placed) KeepOnScreen();
}

// A page on top whose content outgrew it (a larger font, a longer text) asks
// for room through its minimum size.
void MainWindowFWS::MakeRoomForTopPage() {
  HelperWindowFWS* top = TopPage();
  if (!top) return;
  const QSize needed = top->minimumSize();
  if (_pageArea->width() >= needed.width() && _pageArea->height() >= needed.height()) return;
  if (UserChoseSize())
    FillWindowWith(*top, _contentSize.expandedTo(needed));
  else
    SetContentSize(_contentSize.expandedTo(needed), top->ResizeAutomatically);
  KeepOnScreen();
}

void MainWindowFWS::FitTopPage() {
  HelperWindowFWS* top = TopPage();
  if (!top) return;
  if (top->IsLocked())
    top->setGeometry(_pageArea->rect());
  else
    top->move(0, 0);
}

// Keys go to the page first: its first control that takes focus, else the page
// itself, so that no toolbar button stands focused while Return presses another.
// Tab goes on from there to the toolbar.
void MainWindowFWS::FocusTopPage() {
  HelperWindowFWS* top = TopPage();
  if (!top) return;
  for (QWidget* w = top->nextInFocusChain(); w && w != top; w = w->nextInFocusChain())
    if (top->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(top) && (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(Qt::OtherFocusReason);
      return;
    }
  top->setFocus(Qt::OtherFocusReason);
}

bool MainWindowFWS::RedrawDue(int width, int height) {
  const int sum = width + height;
  if (!_hwSet) {
    _hw = sum;
    _hwSet = true;
  }
  if (std::abs(sum - _hw) <= 5) return false;
  _hw = sum;
  return true;
}

int MainWindowFWS::ToolbarGuardRemaining() const {
  if (!_toolbarChanged.isValid()) return 0;
  const qint64 interval = QGuiApplication::styleHints()->mouseDoubleClickInterval();
  return static_cast<int>(std::max<qint64>(interval - _toolbarChanged.elapsed(), 0));
}

void MainWindowFWS::MainToolbar_Action(QAction* action) {
  HelperWindowFWS* top = TopPage();
  auto* item = qobject_cast<ToolItem*>(action);
  // The guard is against the second click of a double click; a key is pressed on purpose.
  if (!top || (ToolbarGuardRemaining() > 0 && !(item && item->PressedByKey()))) return;
  {
    // A click that closes the page, or a message box it opens, must not delete the page under it.
    platform::CancellationScope inside(top->Life());
    top->ToolbarAction(_toolbar, item);
  }
  mFlexibleToolbar->Resize();
}

void MainWindowFWS::closeEvent(QCloseEvent* event) {
  event->accept();
  platform::Guard([this] { Event_Close(); });
}

void MainWindowFWS::Event_Close() {
  if (HasApp()) {
    if (auto* app = dynamic_cast<AppFWS*>(&App())) {
      app->Quit();
      return;
    }
  }
  QCoreApplication::exit(0);
}

// The window manager tells the size of its frame only once it has framed the
// window, maybe after it was placed: the place is checked again with the frame.
void MainWindowFWS::moveEvent(QMoveEvent* event) {
  QMainWindow::moveEvent(event);
  if (_placed && ScreenFit::FrameMargins(*this) != _placedFrame) KeepOnScreen();
}

void MainWindowFWS::resizeEvent(QResizeEvent* event) {
  QMainWindow::resizeEvent(event);
  mFlexibleToolbar->Resize();
  // Sizes we asked for ourselves are no live resize by the user, nor is the
  // window system's late answer to an earlier request of ours.
  if (!IsOwnResize(*event) && isVisible()) platform::Guard([this] { Event_Resizing(); });
}

void MainWindowFWS::Event_Resizing() {
  Lock();
  if (RedrawDue(width(), height())) update();
}

bool MainWindowFWS::eventFilter(QObject* watched, QEvent* event) {
  if (watched == _pageArea && event->type() == QEvent::Resize) FitTopPage();
  if (watched == _pageArea && event->type() == QEvent::LayoutRequest)
    platform::Guard([this] { MakeRoomForTopPage(); });
  return QMainWindow::eventFilter(watched, event);
}
