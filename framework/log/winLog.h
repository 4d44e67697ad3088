#pragma once
// The log window: one shared instance that shows the lines of loggers with
// LogToWindow set. Closing it destroys it with its text (once a handler of its
// buttons that is still under way, such as a save, has ended); the next line
// creates a fresh one at the right edge of the main screen.

#include "Lifetime.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QPlainTextEdit;
class PushButtonCrossPlatform;

class winLog : public QWidget {
  Q_OBJECT
public:
  // The shared instance, created and shown when there is none or it was closed.
  static winLog* Instance();
  static bool HasInstance() { return !_instance.isNull() && !_instance->_life.IsClosing(); }
  // Routes the lines of every logger with LogToWindow to the shared instance.
  static void ShowLoggedLines();

  void Append(const QString& text);

  // "Log 2011.05.04 10.22.33 <executable>.txt"
  static QString SaveFileName(const QDateTime& now, const QString& executableName);
  // Asks where to save; empty when cancelled. Tests replace it.
  using SaveChooser = std::function<QString(QWidget* parent, const QString& proposedName)>;
  static void SetSaveChooser(SaveChooser chooser);

  QPlainTextEdit* txtLog = nullptr;
  PushButtonCrossPlatform* btnClear = nullptr;
  PushButtonCrossPlatform* btnSave = nullptr;
  QCheckBox* chkScroll = nullptr;

  void btnClear_Action();
  void btnSave_Action();

protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void Event_Open();

private:
  winLog();
  void CreateControls();
  template <class F> void Handle(F&& action);
  static QPointer<winLog> _instance;
  platform::Lifetime _life;
  bool _opened = false;
};
