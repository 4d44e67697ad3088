#pragma once
// One hand-over of a folder or a web address to the desktop, followed until
// it is known whether a program opens it. Qt's own launcher answers as soon as
// xdg-open has started, and xdg-open starts where no program for the folder
// or address exists, then opens nothing. So xdg-open's exit status is
// watched, and for a folder the desktop is first asked for its folder handler
// (xdg-mime). Both run without a shell: the folder or the address is one
// argument, never spliced into a command.
//
// The window never waits for either: the answer comes on the event loop. A
// file manager or a web browser that xdg-open keeps running is never ended by
// us, not even when the program quits.

#include <QObject>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <functional>

class DesktopLaunch : public QObject {
public:
  // Why nothing was opened: the desktop has no program for it, or the one it
  // has failed (ended badly, crashed, was killed, would not start).
  enum class Failure { NoProgram, ProgramFailed };
  using NotOpened = std::function<void(Failure)>;

  // Starts opening the local `folder` in the desktop's file manager, or the
  // web `address` in its browser. `notOpened` runs, at once or later on the
  // event loop, once it is known that no program opens it; never when one
  // does, nor while it cannot be told.
  static void Folder(const QString& folder, NotOpened notOpened);
  static void Address(const QUrl& address, NotOpened notOpened);
  // Launches whose outcome is not known yet.
  static int Pending();

private:
  // `handlerType`: the MIME type the desktop is asked a program for first;
  // none asks nothing.
  static void Start(const QUrl& url, const QString& argument, const QString& handlerType,
                    NotOpened notOpened);
  DesktopLaunch(QString argument, QString opener, QString handlerType, NotOpened notOpened);
  ~DesktopLaunch() override;
  void AskForHandler(const QString& query);
  void HandlerTold(QProcess& query);
  void RunOpener();
  void OpenerEnded(int code, QProcess::ExitStatus status);
  void Fail(Failure failure);
  void Finish();
  QProcess* NewProcess();

  QString _argument;
  QString _opener;
  QString _handlerType;
  NotOpened _notOpened;
  bool _finished = false;
};
