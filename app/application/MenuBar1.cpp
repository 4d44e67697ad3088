#include "MenuBar1.h"

#include "AppFWS.h"
#include "UncaughtExceptions.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace {
QPointer<MenuBar1> gInstance;
}

MenuBar1* MenuBar1::Instance() {
  if (!gInstance) gInstance = new MenuBar1();
  return gInstance;
}

void MenuBar1::DestroyInstance() {
  delete gInstance.data();
}

// Ctrl+Q first, so that the menu shows it: some platform themes bind nothing to
// the standard Quit key, and a user expects Ctrl+Q to quit on every desktop.
QList<QKeySequence> MenuBar1::QuitKeys(const QList<QKeySequence>& standard) {
  const QKeySequence ctrlQ(Qt::CTRL | Qt::Key_Q);
  QList<QKeySequence> keys{ctrlQ};
  for (const QKeySequence& key : standard)
    if (!key.isEmpty() && !keys.contains(key)) keys << key;
  return keys;
}

MenuBar1::MenuBar1() {
  setObjectName(QStringLiteral("MenuBar1"));
  Untitled0();
}

void MenuBar1::Untitled0() {
  auto* fileMenu = new QMenu(QStringLiteral("&File"), this);
  fileMenu->setObjectName(QStringLiteral("FileMenu"));
  addMenu(fileMenu);
  auto* quit = new QAction(QStringLiteral("&Quit"), fileMenu);
  quit->setObjectName(QStringLiteral("FileQuit"));
  quit->setShortcuts(QuitKeys(QKeySequence::keyBindings(QKeySequence::Quit)));
  quit->setMenuRole(QAction::QuitRole);
  fileMenu->addAction(quit);
  connect(quit, &QAction::triggered, this, [] { platform::Guard([] { AppAsFWS().Quit(); }); });
}
