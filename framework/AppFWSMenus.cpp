// AppFWS: the framework's Help menu and its actions.
#include "AboutWindowFWS.h"
#include "AppFWS.h"
#include "Exceptions.h"
#include "LogExport.h"
#include "MainWindowFWS.h"
#include "RunModal.h"
#include "Settings.h"
#include "UncaughtExceptions.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace {

// These object names do two jobs: they name the menu and its actions, and HandleMenuItem
// dispatches on them, so a name changed here changes both together.
const QString kHelpMenu = QStringLiteral("HelpMenuFWS");
const QString kExportLogItem = QStringLiteral("ExportLogMenuItemFWS");
const QString kFeedbackItem = QStringLiteral("FeedbackMenuItemFWS");
const QString kAboutItem = QStringLiteral("AboutMenuItemFWS");

// The action is parented to the menu, so the menu owns and deletes it. Its object name is the key
// that HandleMenuItem later matches.
QAction* NewItem(QMenu* menu, const QString& name, const QString& text) {
  auto* item = new QAction(text, menu);
  item->setObjectName(name);
  menu->addAction(item);
  return item;
}

} // namespace

void AppFWS::SetTheMenuBar() {
  // If the program set no menu bar, no Help menu is made and none of the three actions exist.
  if (!MenuBarFWS) return;
  auto* help = new QMenu(QStringLiteral("Help"), MenuBarFWS);
  help->setObjectName(kHelpMenu);
  QAction* items[] = {NewItem(help, kExportLogItem, QStringLiteral("Export Log To Desktop")),
                      NewItem(help, kFeedbackItem, QStringLiteral("Submit Feedback")),
                      NewItem(help, kAboutItem, QStringLiteral("About ") + ProgramName())};
  // Linux has no application menu: the About item stays in Help.
  items[2]->setMenuRole(QAction::NoRole);
  for (QAction* item : items) {
    const QString name = item->objectName();
    // Each lambda keeps its own copy of the action's name. Because _eventContext is the
    // connection's context, Qt drops these connections when the AppFWS, which owns that object, is
    // destroyed.
    QObject::connect(item, &QAction::triggered, _eventContext.get(),
                     [this, name] { platform::Guard([this, &name] { HandleMenuItem(name); }); });
  }
  MenuBarFWS->addMenu(help);
  _helpMenu = help;
  MainWindowFWS::Instance().SetMenuBarFWS(MenuBarFWS);
}

bool AppFWS::HandleMenuItem(const QString& itemName) {
  if (itemName == kAboutItem) return _AboutMenuItemFWS_Action();
  if (itemName == kFeedbackItem) return _FeedbackMenuItemFWS_Action();
  if (itemName == kExportLogItem) return _ExportLogMenuItemFWS_Action();
  return false;
}

bool AppFWS::_AboutMenuItemFWS_Action() {
  RunModalOverHost<AboutWindowFWS>();
  return true;
}

bool AppFWS::_FeedbackMenuItemFWS_Action() {
  // Without a server the window's Submit could only wait forever.
  if (!HasFeedbackServer())
    MsgBox(NoFeedbackServerMessage());
  else
    ShowFeedbackWindowFWS(FeedbackRegularMessage);
  return true;
}

// The message names both the setting key and the settings file's path, so the user can see where
// to enter a server address.
QString AppFWS::NoFeedbackServerMessage() {
  return QStringLiteral("Feedback cannot be sent: no feedback server is set.\n\nTo send feedback, name the "
                        "server as %1 in the settings file %2.")
      .arg(ServerUrlSettingKey, Settings::FilePath());
}

bool AppFWS::_ExportLogMenuItemFWS_Action() {
  LogExport::ExportToDesktop(*this);
  return true;
}
