#pragma once
// One hand-over of a folder to the desktop's file manager, followed until it
// is known whether a program opens the folder. Qt's own launcher answers as
// soon as xdg-open has started, and xdg-open starts where no program for
// folders exists, then opens nothing. So the desktop is first asked for its
// folder handler (xdg-mime), and xdg-open's exit status is watched. Both run
// without a shell: the folder is one argument, never spliced into a command.
//
// The window never waits for either: the answer comes on the event loop. A
// file manager that xdg-open keeps running is never ended by us, not even
// when the program quits.

#include <QObject>
#include <QProcess>
#include <QString>
#include <functional>

class FolderLaunch : public QObject {
public:
  // Why a folder was not opened: the desktop has no program for folders, or
  // the one it has failed (ended badly, crashed, was killed, would not start).
  enum class Failure { NoProgram, ProgramFailed };
  using NotOpened = std::function<void(Failure)>;

  // Starts opening `folder`. `notOpened` runs, at once or later on the event
  // loop, once it is known that no program opens the folder; never when one
  // does, nor while it cannot be told.
  static void Start(const QString& folder, NotOpened notOpened);
  // Launches whose outcome is not known yet.
  static int Pending();

private:
  FolderLaunch(QString folder, QString opener, NotOpened notOpened);
  ~FolderLaunch() override;
  void AskForHandler(const QString& query);
  void HandlerTold(QProcess& query);
  void RunOpener();
  void OpenerEnded(int code, QProcess::ExitStatus status);
  void Fail(Failure failure);
  void Finish();
  QProcess* NewProcess();

  QString _folder;
  QString _opener;
  NotOpened _notOpened;
  bool _finished = false;
};
