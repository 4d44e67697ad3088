// The line logger against real files, and the date-time texts of log names.
#include "DateHelper.h"
#include "Exceptions.h"
#include "LogToFileAndWindow.h"
#include "UsedUpDescriptors.h"

#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {
// A fixed moment, so dated lines and file names can be compared exactly.
const QDateTime Moment(QDate(2011, 5, 4), QTime(10, 22, 33));

class FixedClockLogger : public LogToFileAndWindow {
public:
  using LogToFileAndWindow::LogToFileAndWindow;

protected:
  // Every timestamp the logger takes comes from this override.
  QDateTime Now() const override { return Moment; }
};

// A missing file returns the "<missing>" marker so the comparison fails visibly. The empty piece
// after the final newline is dropped.
QStringList Lines(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {"<missing>"};
  QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
  if (lines.last().isEmpty()) lines.removeLast();
  return lines;
}
} // namespace

class TestLogFile : public QObject {
  Q_OBJECT
private slots:
  void writesEntries_data();
  void writesEntries();
  void freshLoggerDoesNothing();
  void unwritableFileRaisesNothing();
  void windowGetsTheSameLine();
  void privateAndInItsFolder_data();
  void privateAndInItsFolder();
  void keptOpenBetweenLines_data();
  void keptOpenBetweenLines();
  void dateTimeTexts();
};

void TestLogFile::writesEntries_data() {
  QTest::addColumn<bool>("withDate");
  QTest::addColumn<QStringList>("texts"); // "@date": LogDateAndTime; "a|b": Log with two texts
  QTest::addColumn<QStringList>("lines");
  QTest::newRow("plain lines appended") << false << QStringList{"one", "two"} << QStringList{"one", "two"};
  QTest::newRow("dated line") << true << QStringList{"hello"} << QStringList{"2011-05-04 10:22:33 hello"};
  QTest::newRow("dated empty text") << true << QStringList{""} << QStringList{"2011-05-04 10:22:33 "};
  // With dates on, LogDateAndTime writes the prefix followed by the date-time text itself.
  QTest::newRow("date and time logged twice")
      << true << QStringList{"@date"} << QStringList{"2011-05-04 10:22:33 2011-05-04 10:22:33"};
  // Only the first line of a multi-line text gets the prefix.
  QTest::newRow("multi-line text, one prefix")
      << true << QStringList{"a\nb\nc"} << QStringList{"2011-05-04 10:22:33 a", "b", "c"};
  // Log's second argument never reaches the file.
  QTest::newRow("second text ignored") << false << QStringList{"first|second"} << QStringList{"first"};
}

void TestLogFile::writesEntries() {
  QFETCH(bool, withDate);
  QFETCH(QStringList, texts);
  QFETCH(QStringList, lines);
  QTemporaryDir dir;
  const QString path = dir.filePath(LogToFileAndWindow::FileName(Moment, "Snapwick"));
  FixedClockLogger log{FolderItem(path)};
  log.LogToFile = true;
  log.LogWithDateAndTime = withDate;
  // Constructing the logger creates no file; the first line does.
  QVERIFY(!QFile::exists(path));
  for (const QString& t : texts) {
    if (t == "@date")
      log.LogDateAndTime();
    else if (t.contains('|'))
      log.Log(t.section('|', 0, 0), t.section('|', 1));
    else
      log.Log(t);
  }
  QCOMPARE(Lines(path), lines);
}

void TestLogFile::freshLoggerDoesNothing() {
  QTemporaryDir dir;
  QStringList shown;
  LogToFileAndWindow::SetWindowSink([&](const QString& l) { shown << l; });
  // LogToFile and LogToWindow both start off, so Log writes nowhere.
  LogToFileAndWindow log{FolderItem(dir.filePath("log.txt"))};
  log.Log("x");
  // The sink is cleared while the captured list is still in scope.
  LogToFileAndWindow::SetWindowSink({});
  QVERIFY(!QFile::exists(dir.filePath("log.txt")));
  QVERIFY(shown.isEmpty());
  LogToFileAndWindow nil{FolderItem()};
  nil.LogToFile = true;
  // A nil FolderItem with file logging on must return without throwing.
  nil.Log("skipped without an error");
}

void TestLogFile::unwritableFileRaisesNothing() {
  QTemporaryDir dir;
  LogToFileAndWindow log{FolderItem(dir.filePath("missing folder/log.txt"))};
  log.LogToFile = true;
  log.Log("lost");
  // The missing parent folder is not created.
  QVERIFY(!QFile::exists(dir.filePath("missing folder/log.txt")));
}

void TestLogFile::windowGetsTheSameLine() {
  QTemporaryDir dir;
  QStringList shown;
  LogToFileAndWindow::SetWindowSink([&](const QString& l) { shown << l; });
  FixedClockLogger log{FolderItem(dir.filePath("log.txt"))};
  // One assignment chain turns window output, file output and dates on together.
  log.LogToWindow = log.LogToFile = log.LogWithDateAndTime = true;
  log.Log("both");
  LogToFileAndWindow::SetWindowSink({});
  QCOMPARE(shown, QStringList{"2011-05-04 10:22:33 both"});
  QCOMPARE(Lines(dir.filePath("log.txt")), shown);
}

// A log holds photo data: its file is the user's alone whatever the umask, one
// that others could read is tightened at its next line, and the lines stay in
// the folder the logger holds whatever is put in that folder's place.
void TestLogFile::privateAndInItsFolder_data() {
  QTest::addColumn<uint>("mask");
  QTest::addColumn<bool>("existing");
  QTest::newRow("new file, umask 022") << 0022u << false;
  QTest::newRow("new file, umask 000") << 0000u << false;
  QTest::newRow("file of an earlier run that all could read") << 0022u << true;
}

void TestLogFile::privateAndInItsFolder() {
  QFETCH(uint, mask);
  QFETCH(bool, existing);
  QTemporaryDir dir;
  QVERIFY(QDir().mkpath(dir.filePath("Logs")) && QDir().mkpath(dir.filePath("elsewhere")));
  const QString path = dir.filePath("Logs/log.txt");
  if (existing) {
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly) && earlier.write("earlier\n") == 8);
    earlier.close();
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
  }
  // The umask is set only around the first Log, which creates or opens the file, and is restored
  // right after.
  const mode_t saved = ::umask(mask);
  LogToFileAndWindow log{FolderItem(path)};
  log.LogToFile = true;
  log.Log("first");
  ::umask(saved);
  struct stat facts {};
  QVERIFY(::stat(QFile::encodeName(path).constData(), &facts) == 0);
  // In every row the result is 0600, whatever the umask or the earlier mode.
  QCOMPARE(facts.st_mode & 07777, mode_t(0600));

  QVERIFY(QDir().rename(dir.filePath("Logs"), dir.filePath("moved")));
  // A symbolic link now stands at the old folder name and points to "elsewhere". The second line
  // must still land in the moved file, and "elsewhere" must stay empty.
  QVERIFY(QFile::link(dir.filePath("elsewhere"), dir.filePath("Logs")));
  log.Log("second");
  const QStringList lines = QStringList{"first", "second"};
  QCOMPARE(Lines(dir.filePath("moved/log.txt")), existing ? QStringList{"earlier"} + lines : lines);
  QCOMPARE(QDir(dir.filePath("elsewhere")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
}

// The file is opened once: a line still reaches it when the process has no
// descriptor left, and one removed meanwhile is made anew with the next line.
void TestLogFile::keptOpenBetweenLines_data() {
  QTest::addColumn<bool>("removed");
  QTest::newRow("no descriptor left") << false;
  QTest::newRow("removed meanwhile") << true;
}

void TestLogFile::keptOpenBetweenLines() {
  QFETCH(bool, removed);
  QTemporaryDir dir;
  const QString path = dir.filePath("log.txt");
  LogToFileAndWindow log{FolderItem(path)};
  log.LogToFile = true;
  log.Log("first");
  if (removed) {
    QVERIFY(QFile::remove(path));
    log.Log("second");
    // The removed file is recreated holding only the line written after its removal.
    QCOMPARE(Lines(path), QStringList{"second"});
    return;
  }
  // While usedUp holds the process's free descriptors, writing can only succeed through a
  // descriptor the logger already has open.
  UsedUpDescriptors usedUp;
  QVERIFY(usedUp.Taken());
  log.Log("second");
  usedUp.GiveBack();
  QCOMPARE(Lines(path), (QStringList{"first", "second"}));
}

void TestLogFile::dateTimeTexts() {
  // A three-digit year is zero-padded to four digits.
  QCOMPARE(DateHelper::SQLDateTime(QDateTime(QDate(987, 1, 2), QTime(3, 4, 5))),
           QString("0987-01-02 03:04:05"));
  QCOMPARE(DateHelper::DateTimeFilePath(Moment), QString("2011-05-04 10.22.33"));
  // The default suffix is " Log.txt".
  QCOMPARE(LogToFileAndWindow::FileName(Moment, "Snapwick"), QString("2011-05-04 10.22.33 Snapwick Log.txt"));
  QCOMPARE(LogToFileAndWindow::FileName(Moment, "Snapwick", " System Log.txt"),
           QString("2011-05-04 10.22.33 Snapwick System Log.txt"));
  // An invalid QDateTime throws instead of giving an empty text.
  QVERIFY_THROWS_EXCEPTION(NilObjectException, DateHelper::DateTimeFilePath(QDateTime()));
}

QTEST_GUILESS_MAIN(TestLogFile)
#include "tst_logfile.moc"
