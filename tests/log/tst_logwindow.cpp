// The log window, as real widgets offscreen.
#include "AppServices.h"
#include "LogToFileAndWindow.h"
#include "PushButtonCrossPlatform.h"
#include "winLog.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

class TestLogWindow : public QObject {
  Q_OBJECT
private slots:
  void cleanup();
  void firstLineOpensTheWindowAtTheRightEdge();
  void loggerLinesReachTheWindow();
  void closingStartsAFreshWindow();
  void clearEmptiesTheText();
  void uncheckedScrollKeepsThePosition();
  void saveWritesTheTextOrSaysItCannot();
  void closedDuringItsSaveTheWindowGoesAfterIt();
};

// QtTest runs this after every test slot. It deletes any window still standing and resets the
// window sink and the save chooser to empty, so each test starts with no window and the default
// hooks.
void TestLogWindow::cleanup() {
  if (winLog::HasInstance()) delete winLog::Instance();
  LogToFileAndWindow::SetWindowSink({});
  winLog::SetSaveChooser({});
}

// The first Append makes and shows the window. The window sits 60 down and flush with the primary
// screen's right edge: on a screen 1920 wide, a window 400 wide lands at x 1520.
void TestLogWindow::firstLineOpensTheWindowAtTheRightEdge() {
  QVERIFY(!winLog::HasInstance());
  winLog::Instance()->Append("first");
  winLog* w = winLog::Instance();
  QVERIFY(w->isVisible());
  QCOMPARE(w->windowTitle(), QString("Log"));
  // Append ends every line it adds with a newline, so one line gives "first\n".
  QCOMPARE(w->txtLog->toPlainText(), QString("first\n"));
  QCOMPARE(w->pos().y(), 60);
  QCOMPARE(w->pos().x(), QGuiApplication::primaryScreen()->geometry().width() - w->width());
  QVERIFY(w->chkScroll->isChecked());
  QCOMPARE(w->btnSave->text(), QString("Save"));
}

// After ShowLoggedLines, a logger with LogToWindow set sends each Log call to the window. The tags
// survive in toPlainText, so the text was put in as plain characters and not rendered as markup.
void TestLogWindow::loggerLinesReachTheWindow() {
  winLog::ShowLoggedLines();
  LogToFileAndWindow log{FolderItem()};
  log.LogToWindow = true;
  log.Log("a <b>bold</b> line");
  log.Log("second");
  QCOMPARE(winLog::Instance()->txtLog->toPlainText(), QString("a <b>bold</b> line\nsecond\n"));
}

void TestLogWindow::closingStartsAFreshWindow() {
  winLog::Instance()->Append("old");
  // close deletes the window later, from the event loop, so QTRY_VERIFY keeps the loop running
  // until the instance is gone. The next Instance then builds a new window that holds none of the
  // old text.
  winLog::Instance()->close();
  QTRY_VERIFY(!winLog::HasInstance());
  winLog::Instance()->Append("new");
  QCOMPARE(winLog::Instance()->txtLog->toPlainText(), QString("new\n"));
}

void TestLogWindow::clearEmptiesTheText() {
  winLog::Instance()->Append("x");
  // This clicks the real button widget, so the button's own connection is what empties the text.
  QTest::mouseClick(winLog::Instance()->btnClear, Qt::LeftButton);
  QCOMPARE(winLog::Instance()->txtLog->toPlainText(), QString());
}

void TestLogWindow::uncheckedScrollKeepsThePosition() {
  winLog* w = winLog::Instance();
  // Two hundred lines overflow the view and give the scroll bar a range. With the box checked,
  // every Append leaves the bar at its maximum.
  for (int i = 0; i < 200; ++i)
    w->Append(QString::number(i));
  QScrollBar* bar = w->txtLog->verticalScrollBar();
  QCOMPARE(bar->value(), bar->maximum());
  // Once the box is unchecked, later appends must leave the bar where it was put by hand, here at
  // 5.
  w->chkScroll->setChecked(false);
  bar->setValue(5);
  for (int i = 0; i < 50; ++i)
    w->Append("more");
  QCOMPARE(bar->value(), 5);
}

void TestLogWindow::saveWritesTheTextOrSaysItCannot() {
  QTemporaryDir dir;
  StandInApp app{FolderItem(dir.filePath("data"))};
  SetApp(&app);
  QString proposed;
  QString target = dir.filePath("saved.txt");
  // The chooser stands in for the file dialog. It records the name the window proposes and answers
  // with whatever target holds at the time of the click.
  winLog::SetSaveChooser([&](QWidget*, const QString& name) {
    proposed = name;
    return target;
  });
  winLog::Instance()->Append("kept line");
  QTest::mouseClick(winLog::Instance()->btnSave, Qt::LeftButton);
  QFile saved(target);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(saved.readAll(), QByteArray("kept line\n"));
  // The proposed name is "Log ", then the time as year.month.day hour.minute.second, then a name,
  // then ".txt".
  QVERIFY(QRegularExpression("^Log \\d{4}\\.\\d\\d\\.\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d test_logwindow\\.txt$")
              .match(proposed)
              .hasMatch());
  // For a fixed time and name, SaveFileName pads month, day and each time field to two digits,
  // e.g. 5 becomes "05".
  QCOMPARE(winLog::SaveFileName(QDateTime(QDate(2011, 5, 4), QTime(10, 22, 33)), "Snapwick"),
           QString("Log 2011.05.04 10.22.33 Snapwick.txt"));

  // A target inside a folder that does not exist makes the write fail, which shows exactly one
  // message box.
  target = dir.filePath("no such folder/saved.txt");
  QTest::mouseClick(winLog::Instance()->btnSave, Qt::LeftButton);
  QCOMPARE(app.MessageBoxes, QStringList{"Unable To Save"});
  // An empty answer from the chooser stands for a cancelled dialog: nothing is written and no
  // second message appears.
  target.clear();
  QTest::mouseClick(winLog::Instance()->btnSave, Qt::LeftButton);
  QCOMPARE(app.MessageBoxes.size(), 1);
  // The app is a local of this test, so it is unset before it goes out of scope.
  SetApp(nullptr);
}

// The window closed while its save dialog is up (by the desktop, or as the
// dialog's event loop runs) stays until the save has ended, then goes.
void TestLogWindow::closedDuringItsSaveTheWindowGoesAfterIt() {
  QTemporaryDir dir;
  const QString target = dir.filePath("saved.txt");
  // QPointer turns null when the window is deleted, so the test can watch for the deletion without
  // holding a dangling pointer.
  QPointer<winLog> window = winLog::Instance();
  window->Append("kept line");
  bool aliveInTheDialog = false;
  winLog::SetSaveChooser([&](QWidget*, const QString&) {
    window->close();
    // What the dialog's own event loop would do meanwhile.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // This records whether the window outlived the deferred delete while its save was still
    // running.
    aliveInTheDialog = !window.isNull();
    return target;
  });
  QTest::mouseClick(window->btnSave, Qt::LeftButton);
  QVERIFY(aliveInTheDialog);
  // The singleton has already let go of the closed window once the click returns, yet the file
  // must still hold the text.
  QVERIFY(!winLog::HasInstance());
  QFile saved(target);
  QVERIFY(saved.open(QIODevice::ReadOnly));
  QCOMPARE(saved.readAll(), QByteArray("kept line\n"));
  // The old window's deletion comes only after the save has ended, so QTRY_VERIFY waits for it on
  // the event loop.
  QTRY_VERIFY(window.isNull());
  winLog::Instance()->Append("new");
  QCOMPARE(winLog::Instance()->txtLog->toPlainText(), QString("new\n"));
}

QTEST_MAIN(TestLogWindow)
#include "tst_logwindow.moc"
