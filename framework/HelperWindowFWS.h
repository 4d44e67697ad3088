#pragma once
// A page: every screen of the program shown inside the host window. While it is
// on top the host shows its toolbar items and hands it their clicks; covered,
// it stays alive (hidden), so its threads and timers go on.
//
// A page outlives whatever works for it. Its threads (made with Life()), its
// Open step and its toolbar clicks run inside its Lifetime; code of the page
// that another page's thread runs and that gives way enters a
// platform::CancellationScope of Life() itself. Close ends all of it quietly:
// a thread parked inside the page ends at its switch point, the page's timers
// stop, and the page is deleted only once nothing runs inside it any more.

#include "AnchoredLayout.h"
#include "CancellationScope.h"
#include "Lifetime.h"
#include "Toolbar.h"

#include <QWidget>
#include <memory>

class LineStack;
class MainWindowFWSToolbar;
class ToolItem;

class HelperWindowFWS : public QWidget {
  Q_OBJECT
public:
  explicit HelperWindowFWS(QWidget* parent = nullptr);
  ~HelperWindowFWS() override;

  // While on top, the host takes this page's size as its size and minimum size.
  bool ResizeAutomatically = true;

  // Pushes the page on the host's stack; `keep` stops a later Pop that uncovers it.
  void Show(bool keep);
  // The same as Show: pages are never modal.
  void ShowModal(bool keep);
  // Closes the page and takes it off the host's stack (a Pop when it is on
  // top, which closes the not-kept pages under it too): its work ends and it
  // is deleted once nothing runs inside it. A second Close does nothing.
  void Close();
  bool IsClosing() const { return _life.IsClosing(); }
  // What the page's work runs inside.
  platform::Lifetime& Life() { return _life; }

  // The items the host shows while the page is on top; null for none. Asked
  // again whenever the page comes on top.
  virtual std::shared_ptr<::Toolbar> Toolbar();
  // A click on one of the host toolbar's items while the page is on top.
  virtual void ToolbarAction(MainWindowFWSToolbar* toolbar, ToolItem* item);

  // The host's title while the page is on top after a Pop; the program name
  // when the page sets none.
  QString Title() const;
  void SetTitle(const QString& title) { _title = title; }

  // Stretches with the host window once the user has resized it.
  bool IsLocked() const { return _locked; }

protected:
  // The page's own set-up, run once when it is first shown in the host.
  virtual void Event_Open() {}
  // Run once by Close, after the page's timers stopped: ends what works for
  // the page outside its Lifetime (a transfer), which would otherwise go on
  // until the page is deleted.
  virtual void Event_Close() {}
  // For the page's handlers of events that outlive its Close (a server's
  // answer, a transfer): runs `work` for the page unless it is closed, and a
  // message box that `work` opens holds the page's deletion back.
  template <class F> void WhileOpen(F&& work) {
    if (IsClosing()) return;
    platform::CancellationScope inside(_life);
    work();
  }
  // What the page offers in its toolbar has changed: the host shows its
  // Toolbar anew when the page is on top (otherwise it asks when it comes there).
  void ToolbarChanged();
  // Keeps `control` at its present distances from the page's `edges`
  // (AnchoredLayout::Left | Top | Right | Bottom) whenever the page changes size.
  void LockToEdges(QWidget* control, int edges) { _locks->Track(control, edges); }
  // Keeps `lines` (top to bottom, locked already) one under another, each as
  // tall as its font needs, after the edge locks placed them.
  LineStack* StackLines(const QList<QWidget*>& lines);

private:
  friend class MainWindowFWS;
  void OpenOnce();
  void SetLocked(bool locked) { _locked = locked; }
  void StopTimers();

  platform::Lifetime _life;
  AnchoredLayout* _locks;
  QString _title;
  bool _opened = false;
  bool _locked = false;
};
