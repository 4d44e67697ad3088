// Pages closed while their threads work, at every switch point that work
// reaches: the summary while the device list's thread counts its photos and
// its own thread reports their formats, the export while it copies. Each is
// closed as Back closes it, and deleted with the host window as the quit does.
// A closed page ends its work quietly: nothing is reported, told, logged or
// sent after it, no later page is pushed, and a copy leaves only whole files.
// Stop pressed at each of the copy's switch points ends it there and tells
// what it wrote: the result counts the files on the disk.

#include "CancellationScope.h"
#include "ExportHelpers.h"
#include "ImageAlbum.h"
#include "ImageAlbumList.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "StaticTextFlickerFree.h"
#include "SwitchPoints.h"
#include "Thread.h"

#include <QRegularExpression>

namespace {

const QString kTree = QStringLiteral(SNAPWICK_GPOD_TREES "/xB029");

enum class Page { Summary, Export };
enum class Ending { Back, Quit, Stop };

// The lines of the log that tell of trouble: neither the format report's
// "Data:" entries nor the line that tells the folder of an album named other
// than its title ("Family: 2009" goes into "Family_ 2009").
QStringList ErrorLines(const QString& log) {
  static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/=]+$"));
  static const QRegularExpression folderTold(QStringLiteral("^The album \".*\" is copied into the folder /"));
  QStringList errors;
  for (const QString& line : log.split(u'\n', Qt::SkipEmptyParts))
    if (!line.contains(QLatin1String("Data: ")) && !base64.match(line).hasMatch() &&
        !folderTold.match(line).hasMatch())
      errors << line;
  return errors;
}

// What the world holds before a page closes, to tell what came after.
struct Before {
  explicit Before(const PagesWorld& world)
      : Sent(world.app->ServerLog->Messages.size()), Logged(world.Log().size()) {}
  qsizetype Sent;
  qsizetype Logged;
};

// What a closed page may leave: nothing reported, no message, no error in the
// log, nothing sent after it closed.
void CheckQuiet(const PagesWorld& world, const Before& before) {
  QVERIFY2(world.Uncaught.isEmpty(), qPrintable(world.Uncaught.join(", ")));
  QVERIFY(world.app->MessageBoxes.isEmpty());
  QCOMPARE(ErrorLines(world.Log()), QStringList{});
  QCOMPARE(world.Log().size(), before.Logged);
  QCOMPARE(world.app->ServerLog->Messages.size(), before.Sent);
}

void End(Ending ending, HelperWindowFWS* page) {
  if (ending == Ending::Back)
    page->Close();
  else
    MainWindowFWS::DestroyInstance();
}

} // namespace
Q_DECLARE_METATYPE(Page)
Q_DECLARE_METATYPE(Ending)

class ClosingTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;

private slots:
  void init() { _world = std::make_unique<PagesWorld>(); }
  void cleanup() { _world.reset(); }

  void closedAtEverySwitchPoint_data() {
    QTest::addColumn<Page>("page");
    QTest::addColumn<Ending>("ending");
    QTest::newRow("summary, Back") << Page::Summary << Ending::Back;
    QTest::newRow("summary, quit") << Page::Summary << Ending::Quit;
    QTest::newRow("export, Back") << Page::Export << Ending::Back;
    QTest::newRow("export, quit") << Page::Export << Ending::Quit;
    QTest::newRow("export, Stop") << Page::Export << Ending::Stop;
  }
  void closedAtEverySwitchPoint() {
    QFETCH(Page, page);
    QFETCH(Ending, ending);
    const auto device = iPod::CreateiPod(
        FolderItem(page == Page::Summary ? ReportingVolume() : _world->AddTreeVolume("GPOD", kTree)));
    QVERIFY(device);
    int points = 0;
    for (int n = 1;; ++n) {
      bool held = false;
      if (page == Page::Summary)
        CloseSummaryAt(n, ending, device, held);
      else
        CloseExportAt(n, ending, device, held);
      if (QTest::currentTestFailed()) QFAIL(qPrintable(QStringLiteral("at switch point %1").arg(n)));
      if (!held) break;
      points = n;
    }
    QVERIFY2(points > 10, qPrintable(QString::number(points)));
  }

  // Back on the result page takes the export page under it off the stack:
  // the page is closed and deleted, and nothing of the copy's folder stays
  // open, so the disk that holds Pictures can be unmounted. Back may come
  // while the copy's thread still flushes the folders (and holds the folder),
  // or after it ended.
  void backFromTheResultLetsGoOfTheCopiedFolder_data() {
    QTest::addColumn<bool>("threadEnded");
    QTest::newRow("at once") << false;
    QTest::newRow("after the copy's thread ended") << true;
  }
  void backFromTheResultLetsGoOfTheCopiedFolder() {
    QFETCH(bool, threadEnded);
    winBasic* summary = ShowSummary(_world->AddTreeVolume("GPOD", kTree));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    QPointer<PhotoExporterForm> exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    QVERIFY(QTest::qWaitFor([] { return TopPageAs<PhotoExporterFinishedForm>() != nullptr; }, 30000));
    if (threadEnded) QTRY_VERIFY_WITH_TIMEOUT(!exporter->Thread1().IsRunning(), 30000);
    const QString folder = QFileInfo(_world->Pictures() + QStringLiteral("/Snapwick 1")).canonicalFilePath();
    QVERIFY(!folder.isEmpty());
    QVERIFY(ClickToolbar("tbrBack"));
    QCOMPARE(TopPageAs<winBasic>(), summary);
    QCOMPARE(MainWindowFWS::Instance().PageCount(), 2);
    QTRY_VERIFY_WITH_TIMEOUT(exporter.isNull(), 30000);
    QCOMPARE(OpenUnder(folder), QStringList{});
    QCOMPARE(JpegsUnder(folder), 4);
    QVERIFY(_world->Uncaught.isEmpty());
  }

private:
  // What the process holds open at or under `folder`.
  static QStringList OpenUnder(const QString& folder) {
    QStringList open;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
      const QString target = QFile::symLinkTarget(fds.filePath(fd));
      if (target == folder || target.startsWith(folder + u'/')) open << target;
    }
    return open;
  }

  // Three albums of photos in three formats of a few bytes each: the report has ids to send.
  QString ReportingVolume() {
    return _world->AddVolume(
        "Pod",
        ScriptDatabase("Library:1=1013,1019;2=1015|Trip:1=1013,1019;2=1015;3=1019|Home:3=1019;4=1013", 58),
        ThumbFiles({1013, 1015, 1019}, 58));
  }

  // A kept page that stands for the device list, on a host window made anew after a quit.
  static HelperWindowFWS* DeviceList() {
    if (MainWindowFWS::Instance().PageCount() > 0) return MainWindowFWS::Instance().Page(0);
    auto* list = new HelperWindowFWS();
    list->resize(326, 381);
    list->Show(true);
    return list;
  }

  // The device list's thread loads the summary, as the program does; the
  // summary is closed at its n-th switch point.
  void CloseSummaryAt(int n, Ending ending, const std::shared_ptr<iPod>& device, bool& held) {
    HelperWindowFWS* list = DeviceList();
    QPointer<winBasic> summary;
    Thread loader([&] {
      platform::CancellationScope inside(list->Life());
      summary = new winBasic();
      summary->Show(device);
    });
    // The summary's work: the loading thread inside Show, and the page's report.
    SwitchPoints at(
        [&] {
          return summary &&
                 (Thread::Current() == &loader || Thread::Current() == &summary->thrLogPhotoInformation());
        },
        n);
    loader.Run();
    const auto done = [&] {
      return !loader.IsRunning() && summary && !summary->thrLogPhotoInformation().IsRunning();
    };
    QVERIFY(platform::WaitUntil([&] { return at.Held() || done(); }, 60000));
    held = at.Held();
    if (!held) {
      QCOMPARE(summary->StaticText(2)->text(), QStringLiteral("2 Albums"));
      QCOMPARE(summary->StaticText(3)->text(), QStringLiteral("5 Photos"));
      return;
    }
    const Before before(*_world);
    End(ending, summary);
    QVERIFY(platform::WaitUntil([&] { return !loader.IsRunning(); }, 30000));
    QTRY_VERIFY(summary.isNull());
    if (ending == Ending::Back) {
      QCOMPARE(MainWindowFWS::Instance().PageCount(), 1);
      QCOMPARE(MainWindowFWS::Instance().TopPage(), list);
    }
    CheckQuiet(*_world, before);
  }

  // The export of every album but the first, one photo at a time, closed at
  // its n-th switch point.
  void CloseExportAt(int n, Ending ending, const std::shared_ptr<iPod>& device, bool& held) {
    DeviceList();
    const auto all = device->Photos()->Albums();
    const FolderItem folder(_world->Pictures() + QStringLiteral("/Snapwick %1").arg(n));
    QVERIFY(folder.CreateAsFolderPath());
    QPointer<PhotoExporterForm> exporter =
        new PhotoExporterForm(std::vector<std::shared_ptr<ImageAlbum>>(all.begin() + 1, all.end()), folder);
    exporter->Options.InFlight = 1;
    SwitchPoints at([&] { return exporter && Thread::Current() == &exporter->Thread1(); }, n);
    exporter->HelperWindowFWS::Show(false);
    const auto done = [&] {
      return TopPageAs<PhotoExporterFinishedForm>() && !exporter->Thread1().IsRunning();
    };
    QVERIFY(platform::WaitUntil([&] { return at.Held() || done(); }, 60000));
    held = at.Held();
    if (!held) {
      QCOMPARE(TopPageAs<PhotoExporterFinishedForm>()->txtProgress()->Text(),
               QStringLiteral("Copied 4 photos in 2 albums"));
      QCOMPARE(DamagedFiles(folder.NativePath()), QStringList{});
      return;
    }
    if (ending == Ending::Stop) return StopExport(at, done, folder.NativePath());
    const bool resultShown = TopPageAs<PhotoExporterFinishedForm>() != nullptr;
    const Before before(*_world);
    End(ending, exporter);
    // The page goes only once its thread has left it.
    QVERIFY(platform::WaitUntil([&] { return exporter.isNull(); }, 30000));
    // Every file is whole: no temporary file, no cut JPEG.
    QCOMPARE(DamagedFiles(folder.NativePath()), QStringList{});
    CheckQuiet(*_world, before);
    if (ending == Ending::Quit) return;
    // The result page comes only from a copy that had ended before the page closed.
    QCoreApplication::processEvents();
    QCOMPARE(TopPageAs<PhotoExporterFinishedForm>() != nullptr, resultShown);
    if (resultShown) QVERIFY(ClickToolbar("tbrBack"));
    QCOMPARE(MainWindowFWS::Instance().PageCount(), 1);
  }

  // Stop while the copy is held at a switch point; a point where Stop does not
  // end the copy at once is let go. The result tells the files on the disk,
  // the photos not copied as stopped (none when the last one was written), and
  // the album "Family: 2009" in "Family_ 2009" once a photo of it is there.
  static void StopExport(SwitchPoints& at, const std::function<bool()>& done, const QString& folder) {
    if (!TopPageAs<PhotoExporterFinishedForm>()) QVERIFY(ClickToolbar("tbrStop"));
    at.Release();
    QVERIFY(platform::WaitUntil(done, 30000));
    const ExportTally tally = TallyOf(folder);
    auto* result = TopPageAs<PhotoExporterFinishedForm>();
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QStringList lines;
    if (tally.Photos < 4) lines << StoppedLine(4 - tally.Photos);
    if (JpegsUnder(folder + QStringLiteral("/Family_ 2009")) > 0) lines << RenamedLine(1);
    QCOMPARE(result->txtDetail()->Text(), lines.join(u'\n'));
    QCOMPARE(DamagedFiles(folder), QStringList{});
    QVERIFY(ClickToolbar("tbrBack"));
    QTRY_COMPARE_WITH_TIMEOUT(MainWindowFWS::Instance().PageCount(), 1, 30000);
  }
};

QTEST_MAIN(ClosingTest)
#include "tst_closing.moc"
