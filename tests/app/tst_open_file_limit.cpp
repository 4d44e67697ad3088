// The real program under a hard limit of open files: it starts, answers SIGTERM
// with an orderly quit and keeps its lock file private, or it says it cannot
// start and leaves nothing behind. With a handful of descriptors the signal
// pipe, the lock's tightening or the logs failed one by one, and the program
// ran on deaf to a logout, left a lock file others could read, or an empty
// "Temp".
#include "ChildOfTest.h"
#include "ProgramRun.h"
#include "XvfbDisplay.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace program_run;

// The paths of what the program made under `home` named `name`.
QStringList Made(const QString& home, const QString& name) {
  QStringList found;
  QDirIterator entries(home, {name}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
  while (entries.hasNext())
    found << entries.next();
  return found;
}

mode_t ModeOf(const QString& path) {
  struct stat status {};
  return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

} // namespace

class OpenFileLimitTest : public QObject {
  Q_OBJECT

private slots:
  void programStartsOrSaysWhyNot_data() {
    QTest::addColumn<bool>("onX");
    QTest::addColumn<int>("files");
    QTest::addColumn<bool>("starts");
    for (const bool onX : {false, true}) {
      for (const int files : {8, 9, 10, 11, 12, 13, 32, 63})
        QTest::addRow("%s, %d files", onX ? "X server" : "offscreen", files) << onX << files << false;
      for (const int files : {64, 256})
        QTest::addRow("%s, %d files", onX ? "X server" : "offscreen", files) << onX << files << true;
    }
  }
  void programStartsOrSaysWhyNot() {
    QFETCH(bool, onX);
    QFETCH(int, files);
    QFETCH(bool, starts);
    std::optional<XvfbDisplay> display;
    if (onX && !display.emplace().WhyNot().isEmpty()) QSKIP(qPrintable(display->WhyNot()));
    QTemporaryDir home;
    QProcess program;
    program.setProcessEnvironment(Environment(home.path(), display ? display->Name() : QString()));
    program.setChildProcessModifier([files] {
      // Descriptors the test's own runner left open would take places of the
      // few the limit allows, and the loader could not even open the
      // program's libraries: the program starts as from the desktop, with
      // only its standard three.
      if (::close_range(3, ~0U, 0) != 0) ::_exit(124);
      const rlimit limit{rlim_t(files), rlim_t(files)};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(125);
    });
    program.start(QStringLiteral(SNAPWICK_PROGRAM), {});
    QVERIFY(program.waitForStarted(kDeadlineMs));
    QByteArray said;
    WaitForPageOrEnd(program, said);
    if (starts) {
      QVERIFY2(said.contains(kPageShown), said.constData());
      const QStringList locks = Made(home.path(), QStringLiteral("Running.lock"));
      QCOMPARE(locks.size(), 1);
      QCOMPARE(ModeOf(locks.first()), mode_t(0600));
      ::kill(pid_t(program.processId()), SIGTERM);
    } else if (display && said.contains(kCannotStart)) {
      QTRY_VERIFY_WITH_TIMEOUT(display->WindowOf(program.processId()) != 0, kDeadlineMs);
      display->Close(display->WindowOf(program.processId()));
    }
    // One that ended already has nothing left to wait for.
    QVERIFY2(program.state() == QProcess::NotRunning || program.waitForFinished(kDeadlineMs), said.constData());
    said += program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == (starts ? 0 : 1), said.constData());
    if (!starts) {
      const QByteArray why = kCannotStart + "the system lets it open only " + QByteArray::number(files) +
                             " files at a time, and it needs 64.\n";
      QVERIFY2(said.contains(why), said.constData());
      QCOMPARE(Made(home.path(), QStringLiteral("Running.lock")), QStringList());
    }
    // A Temp is there only while the program runs.
    QCOMPARE(Made(home.path(), QStringLiteral("Temp")), QStringList());
  }
};

QTEST_GUILESS_MAIN(OpenFileLimitTest)
#include "tst_open_file_limit.moc"
