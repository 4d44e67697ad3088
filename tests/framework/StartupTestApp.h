/*
 * Stands in for the program's application object, so a test can run the framework's start-up, quit
 * and crash paths and then read back what happened. Each overridden event and hook appends its
 * name to Events. The feedback, exit and message-box hooks also store their arguments in parallel
 * lists, so a test checks both the order of calls and what they carried. Event_OpenBefore fills in
 * the program's identity and, depending on WithMenuBar and WithServer, a menu bar and a server
 * address, then calls OnOpenBefore last so a test can change anything after it. Every server
 * logger the framework asks for is the one recorder held in Server.
 */
#pragma once
// An application object that runs the framework's real start-up, quit and
// crash handling, with the windows of the server layer and the server log
// replaced by recorders, and the event loop's end recorded instead of taken.

#include "AppFWS.h"
#include "HelperWindowFWS.h"
#include "SpecialFolder.h"

#include <QMenuBar>
#include <QPointer>
#include <QStringList>
#include <functional>

// Keeps every logged message in arrival order; Synchronous tells which of the two logging calls
// produced the entry.
class RecordingServerLog : public ServerLog {
public:
  struct Entry {
    QString Subject;
    QString Text;
    bool Synchronous;
  };
  QList<Entry> Entries;
  // Subjects in logging order with duplicates kept, so a test can compare the whole sequence
  // against one QStringList.
  QStringList Subjects() const {
    QStringList s;
    for (const Entry& e : Entries)
      s << e.Subject;
    return s;
  }
  void LogMessage(const QString& subject, const QString& text) override {
    Entries.append({subject, text, false});
  }
  void LogMessageSynchronous(const QString& subject, const QString& text) override {
    Entries.append({subject, text, true});
  }
};

// Plain helper window returned for the update check; the object name is what a test can look it up
// by.
class UpdateCheckStandIn : public HelperWindowFWS {
  Q_OBJECT
public:
  UpdateCheckStandIn() {
    setObjectName(QStringLiteral("CheckForUpdateFWS"));
    resize(356, 98);
  }
};

class StartupTestApp : public AppFWS {
public:
  StartupTestApp() {
    SetVersionNumber(QStringLiteral("10.2 Release 1"));
    SetApp(this);
    Server = std::make_shared<RecordingServerLog>();
  }

  FolderItem ExecutableFile() const override { return FolderItem(QStringLiteral("/opt/snapwick/Snapwick")); }

  void Event_OpenBefore() override {
    Events << QStringLiteral("OpenBefore");
    SetVersionNumber(QStringLiteral("10.2 Release 1"));
    CompanyName = QStringLiteral("Quillmoor");
    CompanyUrl = QStringLiteral("http://www.quillmoor.com");
    FeedbackErrorMessage = QStringLiteral("An unexpected error has occurred.");
    FeedbackShowAtClose = true;
    // Nothing is sent there: the server log is a recorder.
    if (WithServer) ServerUrl = QStringLiteral("http://127.0.0.1:9/RPC2");
    // MenuBar is a QPointer, so a test can see whether the framework destroyed the bar; the
    // inherited MenuBarFWS is given the same object.
    if (WithMenuBar) {
      MenuBar = new QMenuBar();
      MenuBar->addMenu(QStringLiteral("&File"));
      MenuBarFWS = MenuBar;
    }
    if (OnOpenBefore) OnOpenBefore();
  }
  void Event_OpenAfter() override { Events << QStringLiteral("OpenAfter"); }
  void Event_OpenMainWindow() override { Events << QStringLiteral("OpenMainWindow"); }
  void Event_CancelClose() override { Events << QStringLiteral("CancelClose"); }
  void Event_Close() override { Events << QStringLiteral("Close"); }

  // Always the same recorder, so whatever the framework logs lands in Server.
  std::shared_ptr<ServerLog> NewServerLoggerFWS() override { return Server; }
  HelperWindowFWS* NewCheckForUpdateFWS() override {
    Events << QStringLiteral("CheckForUpdateFWS");
    return new UpdateCheckStandIn();
  }
  void ShowFeedbackWindowFWS(const QString& message) override {
    Events << QStringLiteral("Feedback");
    FeedbackMessages << message;
    FeedbackAlwaysShowWhileOpen << FeedbackAlwaysShow;
    // The null check comes first because a null FolderItem has no folder to ask Exists of.
    TempExistedAtFeedback << (TempFolderItem() && TempFolderItem().Exists());
  }
  // Only records the status; the event loop is not left, so the code after a quit request still
  // runs inside the test.
  void ExitEventLoop(int status) override { ExitStatuses << status; }
  void MsgBox(const QString& text) override { MessageBoxes << text; }

  // Built by hand from the application-data folder, because the framework's TempFolder makes the
  // folder again when it is missing, which would spoil the existence check. The name must match
  // the version set in the constructor.
  FolderItem TempFolderItem() const {
    return SpecialFolder::ApplicationData()
        .Child(QStringLiteral("Snapwick 10.2 Release 1"))
        .Child(QStringLiteral("Temp"));
  }

  bool WithMenuBar = true;
  bool WithServer = true;
  QPointer<QMenuBar> MenuBar;
  std::function<void()> OnOpenBefore;
  std::shared_ptr<RecordingServerLog> Server;
  QStringList Events;
  QStringList FeedbackMessages;
  QList<bool> FeedbackAlwaysShowWhileOpen;
  QList<bool> TempExistedAtFeedback;
  QList<int> ExitStatuses;
  QStringList MessageBoxes;
};
