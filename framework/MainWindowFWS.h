#pragma once
// The one host window. It keeps the pages on a stack: the top page fills the
// content area and its toolbar items fill the host toolbar; covered pages stay
// alive, hidden. A page taken off the stack is closed: nothing shows it again.
// Closing the window, or popping its last page, quits.
//
// Until the user resizes, maximises or makes the window full screen, it takes
// the size of each page that comes on top; from then on it keeps the user's
// size and state, the pages fill it, and it grows only for a page that needs
// more room. It stays whole inside its screen's free area, never larger
// than that area: centred there, or where the user moved it while the whole
// window fits there.
//
// A stack operation runs to its end without giving way, so no second one can
// start in its middle; a re-entrant call raises RuntimeException.

#include "HelperWindowFWS.h"
#include "MainWindowFWSToolbar.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QPointer>
#include <memory>
#include <vector>

class FlexibleSpaceToolbar;
class QFrame;
class QMenuBar;
class QScreen;

class MainWindowFWS : public QMainWindow {
  Q_OBJECT
public:
  // The shared instance, made and shown on first use.
  static MainWindowFWS& Instance();
  static bool HasInstance();
  // Deletes the shared instance with its pages (tests; the end of the program).
  static void DestroyInstance();

  ~MainWindowFWS() override;

  void Push(HelperWindowFWS* page, bool keep);
  // Takes off the top page and every not-kept page right under it, and
  // closes them (HelperWindowFWS::Close).
  void Pop();
  // Takes `page` off the stack as its Close does: a Pop when it is on top; a
  // covered page goes alone; a page not on the stack changes nothing.
  void Remove(HelperWindowFWS* page);
  // Makes the top page stretch with the window from now on.
  void Lock();
  // Shows the items `page` offers now, when it is on top (its Toolbar again).
  void ShowToolbarAgain(HelperWindowFWS* page);

  MainWindowFWSToolbar* MainToolbar() const { return _toolbar; }
  QFrame* Separator1() const { return _separator; }
  // The area the pages are shown in.
  QWidget* PageArea() const { return _pageArea; }
  void SetMenuBarFWS(QMenuBar* menuBar);

  int PageCount() const { return static_cast<int>(mWindows.size()); }
  HelperWindowFWS* Page(int index) const;
  HelperWindowFWS* TopPage() const;
  bool KeepFlag(int index) const { return mKeep.at(static_cast<std::size_t>(index)); }
  // The content size asked for last (the top page's area).
  QSize ContentSize() const { return _contentSize; }

  // During a live resize: true when width plus height moved more than 5 pixels
  // from the sum at the last redraw (which it then records).
  bool RedrawDue(int width, int height);

  // Milliseconds until the toolbar takes clicks again: for the system's
  // double-click interval after its items changed it ignores them, so the
  // second click of a double click never lands on the next page's button.
  int ToolbarGuardRemaining() const;

protected:
  void closeEvent(QCloseEvent* event) override;
  void moveEvent(QMoveEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

  virtual void Event_Close();
  virtual void Event_Resizing();

private:
  MainWindowFWS();
  void MainToolbar_Action(QAction* action);
  void ShowToolbarOf(HelperWindowFWS* page);
  void CloneToolbar(const ::Toolbar& tb);
  void SetContentSize(QSize size, bool exact);
  QSize WindowSizeFor(QSize content);
  // True once the window's size is none we asked for: the user (or the
  // desktop) resized, maximised or made it full screen.
  bool UserChoseSize() const;
  void NoteAskedSize(QSize size);
  bool WasAskedFor(QSize size) const;
  // Whether the window's size after `event` is one we asked for; a report
  // of the window system's forgets the requests it answered.
  bool IsOwnResize(const QResizeEvent& event);
  void FillWindowWith(HelperWindowFWS& page, QSize size);
  void MakeRoomForTopPage();
  int ChromeHeight();
  void FitTopPage();
  void KeepOnScreen();
  bool MovedByUser() const;
  void WatchScreen();
  void FollowScreen(QScreen* screen);
  void KeepPlaceOnScreen();
  void FocusTopPage();

  std::vector<QPointer<HelperWindowFWS>> mWindows;
  std::vector<int> mWidths;
  std::vector<int> mHeights;
  std::unique_ptr<FlexibleSpaceToolbar> mFlexibleToolbar;
  std::vector<bool> mKeep;

  MainWindowFWSToolbar* _toolbar = nullptr;
  QFrame* _separator = nullptr;
  QWidget* _pageArea = nullptr;
  QSize _contentSize{156, 158};
  QSize _requestedWindowSize;
  // Window sizes asked for, oldest first, whose answer may still come.
  std::vector<QSize> _askedSizes;
  QElapsedTimer _toolbarChanged;
  QMargins _placedFrame;
  // Where the window's frame and its client area stood when it was last placed.
  QPoint _placedAt;
  QPoint _placedClientAt;
  QMetaObject::Connection _screenWatch;
  bool _placed = false;
  // The window stands where the user put it.
  bool _userPlaced = false;
  bool _busy = false;
  bool _hwSet = false;
  int _hw = 0;
};
