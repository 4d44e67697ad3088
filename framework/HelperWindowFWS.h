#pragma once
// A page: every screen of the program shown inside the host window. While it is
// on top the host shows its toolbar items and hands it their clicks; covered,
// it stays alive (hidden), so its threads and timers go on.

#include "AnchoredLayout.h"
#include "Toolbar.h"

#include <QWidget>
#include <memory>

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
  // Pops the host's stack and closes (deletes later) this page.
  void Close();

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
  // Keeps `control` at its present distances from the page's `edges`
  // (AnchoredLayout::Left | Top | Right | Bottom) whenever the page changes size.
  void LockToEdges(QWidget* control, int edges) { _locks->Track(control, edges); }

private:
  friend class MainWindowFWS;
  void OpenOnce();
  void SetLocked(bool locked) { _locked = locked; }

  AnchoredLayout* _locks;
  QString _title;
  bool _opened = false;
  bool _locked = false;
};
