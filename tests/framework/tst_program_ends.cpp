// Every way a running program ends cleans up as its quit does: the quit item,
// the window closed, SIGTERM, SIGINT, SIGHUP (the terminal closed) and its X
// display gone under it (the server killed), also while a modal window runs
// its own event loop. The framework's application runs for real in a process
// of its own on an X server of the test's own (Xvfb); once it has ended,
// "Temp" (with a copy of a device's file in it) and the running-copy lock are
// gone. Where Xvfb cannot be started the test skips.

#include "AppFWS.h"
#include "FWSPrefs.h"
#include "HelperWindowFWS.h"
#include "MainWindowFWS.h"
#include "ProgramEnds.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QDialog>
#include <QFile>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <unistd.h>

namespace {

// Only to tell a hang from a slow start on a busy machine.
constexpr int kDeadlineMs = 120000;

// The framework's application as a program runs it: its start-up, its lock,
// its signals and its quit, with nothing that needs a server or a user.
class EndingApp : public AppFWS {
public:
  static constexpr const char* kArgument = "--ending-program";

  // main() of the process. It says on its standard output where its data
  // folder is once its first page shows, and when a modal window is open; a
  // line "quit" on its standard input chooses the quit item, "about" opens
  // the About box.
  static int Main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    EndingApp app;
    SetApp(&app);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
      char line[16] = {};
      if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0) return input.setEnabled(false);
      if (QByteArray(line).startsWith("quit")) app.Quit();
      if (QByteArray(line).startsWith("about")) {
        QTimer::singleShot(0, [] { Say("modal"); });
        app.HandleMenuItem(QStringLiteral("AboutMenuItemFWS"));
      }
    });
    QTimer::singleShot(0, [&app] { app.Open(); });
    const int status = QApplication::exec();
    MainWindowFWS::DestroyInstance();
    return status;
  }

  void Event_OpenBefore() override {
    SetVersionNumber(QStringLiteral("10.2 Release 1"));
    FWSPrefs::MarkEulaAgreed();
  }
  FolderItem ExecutableFile() const override { return FolderItem(QStringLiteral("/opt/snapwick/Snapwick")); }
  void Event_OpenMainWindow() override {
    auto* page = new HelperWindowFWS();
    page->resize(300, 200);
    page->Show(true);
    QFile copy(TempFolder().NativePath() + QStringLiteral("/F1067_1.ithmb"));
    if (!copy.open(QIODevice::WriteOnly) || copy.write(QByteArray(4096, 'x')) != 4096) return;
    copy.close();
    Say("data " + ApplicationData().NativePath().toUtf8());
  }

private:
  static void Say(const QByteArray& line) {
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
  }
};

using program_ends::End;

} // namespace
Q_DECLARE_METATYPE(End)

class ProgramEndsTest : public QObject {
  Q_OBJECT

private slots:
  void everyEndCleansUp_data() {
    QTest::addColumn<End>("end");
    QTest::addColumn<bool>("underAModalWindow"); // the About box open
    QTest::addColumn<int>("status");
    QTest::newRow("quit item") << End::Quit << false << 0;
    QTest::newRow("window closed") << End::WindowClosed << false << 0;
    QTest::newRow("SIGTERM") << End::Term << false << 0;
    QTest::newRow("SIGINT") << End::Int << false << 0;
    QTest::newRow("SIGHUP") << End::Hup << false << 0;
    QTest::newRow("display lost") << End::DisplayLost << false << 1;
    QTest::newRow("display lost under a modal window") << End::DisplayLost << true << 1;
  }
  void everyEndCleansUp() {
    QFETCH(End, end);
    QFETCH(bool, underAModalWindow);
    QFETCH(int, status);
    XvfbDisplay display;
    if (!display.WhyNot().isEmpty()) QSKIP(qPrintable(display.WhyNot()));
    QTemporaryDir home;
    QProcess program;
    program_ends::Start(program, {EndingApp::kArgument}, home.path(), display);
    QByteArray said;
    const auto saidLine = [&](const QByteArray& start) {
      said += program.readAllStandardOutput();
      return said.startsWith(start) || said.contains('\n' + start);
    };
    QTRY_VERIFY_WITH_TIMEOUT(saidLine("data ") || program.state() == QProcess::NotRunning, kDeadlineMs);
    const qsizetype from = said.indexOf("data ") + 5;
    const QString data = QString::fromUtf8(said.mid(from, said.indexOf('\n', from) - from));
    // Whatever it said on stderr is looked at once it has ended.
    if (!QFile::exists(data + "/Temp/F1067_1.ithmb") || !QFile::exists(data + "/Running.lock"))
      QFAIL(program.readAllStandardError().constData());
    if (underAModalWindow) {
      program.write("about\n");
      QTRY_VERIFY_WITH_TIMEOUT(saidLine("modal"), kDeadlineMs);
    }
    QElapsedTimer ending;
    ending.start();
    QVERIFY(program_ends::EndBy(end, program, display, kDeadlineMs));
    QVERIFY(program_ends::Ended(program, kDeadlineMs));
    qInfo("ended %lld ms after it was told to", ending.elapsed());
    const QByteArray errors = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == status, errors.constData());
    QVERIFY2(!QFile::exists(data + "/Temp"), errors.constData());
    QVERIFY2(!QFile::exists(data + "/Running.lock"), errors.constData());
    QVERIFY2(!errors.contains("Sanitizer"), errors.constData());
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], EndingApp::kArgument) == 0) return EndingApp::Main(argc, argv);
  QApplication app(argc, argv);
  ProgramEndsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_program_ends.moc"
