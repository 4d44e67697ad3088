/*
 * Builds the log window, keeps one shared instance of it and handles its two buttons. Instance
 * creates and shows a window whenever none is usable, and ShowLoggedLines sends every window-bound
 * logger line through it to Append. Button clicks run through Handle, which ties the handler to
 * the window's lifetime so that the deferred deletion in closeEvent waits for it. Saving asks a
 * replaceable chooser for a path, proposes a name built from the current time, and writes the text
 * as UTF-8.
 */
#include "winLog.h"

#include "AnchoredLayout.h"
#include "AppServices.h"
#include "CancellationScope.h"
#include "DateHelper.h"
#include "LogToFileAndWindow.h"
#include "PushButtonCrossPlatform.h"
#include "RunModal.h"
#include "UncaughtExceptions.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>

QPointer<winLog> winLog::_instance;

namespace {
QString AskWithDialog(QWidget* parent, const QString& proposedName) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilter(QStringLiteral("Text files (*.txt)"));
  dialog.selectFile(proposedName);
  // A rejected dialog and an accepted one with no selection both give an empty path, which
  // btnSave_Action treats as a cancel.
  if (RunModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().first();
}

winLog::SaveChooser& Chooser() {
  // This is a function-local static, so a chooser set by SetSaveChooser outlives any one window
  // and applies to every later save.
  static winLog::SaveChooser chooser = AskWithDialog;
  return chooser;
}

bool SaveText(const QString& path, const QString& text) {
  // QSaveFile writes to a temporary file and replaces the target only on commit. Commit fails if
  // any write failed, so a failed save leaves an existing file unchanged.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  file.write(text.toUtf8());
  return file.commit();
}
} // namespace

winLog::winLog() {
  setWindowTitle(QStringLiteral("Log"));
  setWindowFlags(Qt::Window | Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint);
  resize(686, 528);
  setMinimumSize(64, 64);
  setMaximumSize(32000, 32000);
  CreateControls();
}

void winLog::CreateControls() {
  txtLog = new QPlainTextEdit(this);
  txtLog->setGeometry(20, 14, 646, 468);
  txtLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  txtLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  btnClear = new PushButtonCrossPlatform(QStringLiteral("Clear"), this);
  btnClear->setGeometry(586, 494, 80, 22);
  btnSave = new PushButtonCrossPlatform(QStringLiteral("Save"), this);
  btnSave->setGeometry(20, 494, 80, 22);
  chkScroll = new QCheckBox(QStringLiteral("Automatic Scroll"), this);
  chkScroll->setGeometry(112, 494, 462, 20);
  chkScroll->setChecked(true);
  using A = AnchoredLayout;
  auto* locks = new AnchoredLayout(this);
  locks->Track(txtLog, A::All);
  locks->Track(btnClear, A::Right | A::Bottom);
  locks->Track(btnSave, A::Left | A::Bottom);
  locks->Track(chkScroll, A::Left | A::Right | A::Bottom);
  setTabOrder(txtLog, btnClear);
  setTabOrder(btnClear, btnSave);
  setTabOrder(btnSave, chkScroll);
  connect(btnClear, &QPushButton::clicked, this, [this] { Handle([this] { btnClear_Action(); }); });
  connect(btnSave, &QPushButton::clicked, this, [this] { Handle([this] { btnSave_Action(); }); });
}

// A handler that opens a dialog keeps the window, should it be closed meanwhile,
// until the handler has ended.
template <class F> void winLog::Handle(F&& action) {
  platform::Guard([&] {
    platform::CancellationScope inside(_life);
    action();
  });
}

void winLog::closeEvent(QCloseEvent* event) {
  QWidget::closeEvent(event);
  if (!event->isAccepted()) return;
  // The QPointer protects the callback in case the window is already destroyed when it runs.
  _life.Close([window = QPointer<winLog>(this)] {
    if (window) window->deleteLater();
  });
}

winLog* winLog::Instance() {
  // HasInstance is false after the window is destroyed and also while it is closing. A line logged
  // during a pending close therefore goes to a new window.
  if (!HasInstance()) {
    _instance = new winLog();
    _instance->show();
  }
  return _instance.data();
}

void winLog::ShowLoggedLines() {
  LogToFileAndWindow::SetWindowSink([](const QString& line) { Instance()->Append(line); });
}

void winLog::Append(const QString& text) {
  QScrollBar* bar = txtLog->verticalScrollBar();
  // Inserting at the end moves the view, so the position is kept beforehand and restored when
  // automatic scrolling is off.
  const int kept = bar->value();
  txtLog->moveCursor(QTextCursor::End);
  txtLog->insertPlainText(text + QLatin1Char(LogToFileAndWindow::EndOfLine));
  if (chkScroll->checkState() == Qt::Checked)
    bar->setValue(bar->maximum());
  else
    bar->setValue(kept);
}

void winLog::btnClear_Action() {
  txtLog->clear();
}

QString winLog::SaveFileName(const QDateTime& now, const QString& executableName) {
  // Colons and dashes become dots, so the proposed name holds no colon, which some file systems
  // reject.
  const QString stamp = DateHelper::SQLDateTime(now)
                            .replace(QLatin1Char(':'), QLatin1Char('.'))
                            .replace(QLatin1Char('-'), QLatin1Char('.'));
  return QStringLiteral("Log ") + stamp + QLatin1Char(' ') + executableName + QStringLiteral(".txt");
}

void winLog::SetSaveChooser(SaveChooser chooser) {
  // An empty function restores the dialog, so a replacement can be undone.
  Chooser() = chooser ? std::move(chooser) : AskWithDialog;
}

void winLog::btnSave_Action() {
  const QString executable = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  const QString path = Chooser()(this, SaveFileName(QDateTime::currentDateTime(), executable));
  // An empty path means the user cancelled, and nothing is written.
  if (path.isEmpty()) return;
  if (!SaveText(path, txtLog->toPlainText())) App().MsgBox(QStringLiteral("Unable To Save"));
}

void winLog::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // showEvent can run more than once for the same window, and the flag limits placement to the
  // first showing.
  if (_opened) return;
  _opened = true;
  Event_Open();
}

void winLog::Event_Open() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  const int screenWidth = screen ? screen->geometry().width() : width();
  // Puts the window's right edge at the screen's right edge, 60 pixels down. A 1920-wide screen
  // and the 686-wide default window give x = 1234. Without a primary screen the window's own width
  // stands in, giving x = 0.
  move(screenWidth - width(), 60);
}
