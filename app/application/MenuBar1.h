#pragma once
// The program's menu bar: File with Quit. The framework appends its Help menu.

#include <QKeySequence>
#include <QList>
#include <QMenuBar>

class MenuBar1 : public QMenuBar {
  Q_OBJECT
public:
  // The one menu bar of the process, made and built on first use.
  static MenuBar1* Instance();
  // Deletes the shared menu bar (tests; the end of the program).
  static void DestroyInstance();
  // The Quit item's keys: Ctrl+Q, then those of the platform's `standard` Quit
  // key that differ from it.
  static QList<QKeySequence> QuitKeys(const QList<QKeySequence>& standard);

private:
  MenuBar1();
  void Untitled0();
};
