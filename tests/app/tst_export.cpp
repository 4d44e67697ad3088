// The summary page, the export page and the result page on prepared devices:
// libgpod-written trees and databases of our own writer.

#include "ExportHelpers.h"
#include "ImageAlbum.h"
#include "ImageAlbumList.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "PhotoDB.h"
#include "PhotoGate.h"
#include "Picture.h"
#include "StaticTextFlickerFree.h"
#include "iPodImage.h"
#include "iPodImageFormat.h"

#include <DeviceLane.h>
#include <WindowThread.h>
#include <QLabel>
#include <QStyleHints>
#include <QTimer>
#include <ThreadStart.h>
#include <WindowThread.h>
#include <sys/stat.h>

using namespace PhotoDbFixture;

namespace {

const QString kTree = QStringLiteral(SNAPWICK_GPOD_TREES "/xB029");

// Albums "Library" (every image), then one album per entry of `counts`, each
// holding that many items of image 7 (which resolves). The album list claims
// `missing` albums more than it holds.
QByteArray CountsDatabase(const QList<int>& counts, int missing = 0) {
  QList<QByteArray> albums{Mhba(1, {StringMhod(1, Utf16("Library"))}, {Mhia(7)})};
  for (int a = 0; a < counts.size(); ++a) {
    QList<QByteArray> items;
    for (int i = 0; i < counts[a]; ++i)
      items << Mhia(7);
    albums << Mhba(a + 2, {StringMhod(1, Utf16(QStringLiteral("A%1").arg(a)))}, items);
  }
  const QByteArray list = Mhla(albums, int(albums.size()) + missing);
  return Mhfd({Mhsd(1, Mhli({Mhii(7, {})})), Mhsd(2, list), Mhsd(3, Mhlf({}))});
}

// The same database cut 10 bytes into the last item of its last album.
QByteArray CutDatabase(const QList<int>& counts) {
  const QByteArray whole = CountsDatabase(counts);
  return whole.left(whole.lastIndexOf("mhia") + 10);
}

// Images 100 (good 720 x 480 rendition), 101 (an unknown format whose data is no
// picture) and 102 (no rendition at all), all in the album "Mixed", which also
// holds an item of image 103, which the image list does not hold; or, given
// `items`, those items.
QByteArray MixedDatabase(const QList<std::uint32_t>& items = {100, 101, 102, 103}) {
  const QByteArray good = Mhod(2, Mhni(1019, 0, 691200, StringMhod(3, Utf16(":Thumbs:F1019_1.ithmb"))));
  const QByteArray junk = Mhod(2, Mhni(9999, 0, 100, StringMhod(3, Utf16(":Thumbs:junk.ithmb"))));
  const QList<QByteArray> images{Mhii(100, {good}), Mhii(101, {junk}), Mhii(102, {})};
  QList<QByteArray> listed;
  for (const std::uint32_t item : items)
    listed << Mhia(item);
  const QList<QByteArray> albums{
      Mhba(1, {StringMhod(1, Utf16("Library"))}, {Mhia(100), Mhia(101), Mhia(102)}),
      Mhba(2, {StringMhod(1, Utf16("Mixed"))}, listed)};
  return Mhfd({Mhsd(1, Mhli(images)), Mhsd(2, Mhla(albums)), Mhsd(3, Mhlf({Mhif(1019, 691200)}))});
}

// One good photo `id` in the album "Library" and in one album per title.
QByteArray TitlesDatabase(const QStringList& titles, std::uint32_t id) {
  const QByteArray good = Mhod(2, Mhni(1019, 0, 691200, StringMhod(3, Utf16(":Thumbs:F1019_1.ithmb"))));
  QList<QByteArray> albums{Mhba(1, {StringMhod(1, Utf16("Library"))}, {Mhia(id)})};
  for (const QString& title : titles)
    albums << Mhba(int(albums.size()) + 1,
                   title.isEmpty() ? QList<QByteArray>{} : QList<QByteArray>{StringMhod(1, Utf16(title))},
                   {Mhia(id)});
  return Mhfd(
      {Mhsd(1, Mhli({Mhii(id, {good})})), Mhsd(2, Mhla(albums)), Mhsd(3, Mhlf({Mhif(1019, 691200)}))});
}

// What someone else does to the export folder `folder`: "remove" it,
// "replace" it by another folder holding a photo of its own, "empty" it of
// its album folders; nothing for an empty `what`.
bool TakeAway(const QString& folder, const QString& what) {
  if (what == QLatin1String("remove")) return QDir(folder).removeRecursively();
  if (what == QLatin1String("replace"))
    return QDir().rename(folder, folder + " moved") && QDir().mkpath(folder + "/Other") &&
           QFile(folder + "/Other/other.jpg").open(QIODevice::WriteOnly);
  if (what == QLatin1String("empty")) {
    for (const QFileInfo& album : QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
      if (!QDir(album.filePath()).removeRecursively()) return false;
  }
  return true;
}

QMap<QString, QByteArray> MixedFiles(char fill) {
  return {{"Thumbs/F1019_1.ithmb", QByteArray(691200, fill)}, {"Thumbs/junk.ithmb", QByteArray(100, 'x')}};
}

} // namespace

class ExportTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;

  QString Export(const QString& folder) const { return _world->Pictures() + "/" + folder; }

private slots:
  void init() { _world = std::make_unique<PagesWorld>(); }
  void cleanup() {
    platform::AllowThreadStarts();
    _world.reset();
  }

  // The counts of a summary, and whether it offers a copy: a device with no
  // photo to copy is told so in plain words and offers none (Return copies
  // nothing either), whatever its database is.
  void counts_data() {
    QTest::addColumn<QByteArray>("database"); // empty: none; "pipe": a named pipe
    QTest::addColumn<QString>("albums");
    QTest::addColumn<QString>("photos");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<QString>("nothing"); // why nothing is copied; empty: a copy is offered
    const QString none = winBasic::NothingToCopyText;
    QTest::newRow("only the first album") << CountsDatabase({}) << "0 Albums"
                                          << "0 Photos" << false << none;
    QTest::newRow("an album without photos") << CountsDatabase({0}) << "1 Album"
                                             << "0 Photos" << false << none;
    QTest::newRow("two albums") << CountsDatabase({4}) << "1 Album"
                                << "4 Photos" << false << QString();
    QTest::newRow("one photo has no singular") << CountsDatabase({1}) << "1 Album"
                                               << "1 Photos" << false << QString();
    QTest::newRow("six albums") << CountsDatabase({3, 0, 5, 1, 2}) << "5 Albums"
                                << "11 Photos" << false << QString();
    QTest::newRow("no photo database") << QByteArray() << "0 Albums"
                                       << "0 Photos" << false << none;
    QTest::newRow("photos the database holds no image of") << MixedDatabase({103}) << "1 Album"
                                                            << "1 Photos" << false << winBasic::NoneFoundText;
    // Damaged databases: what could be read is offered, and the page says so.
    QTest::newRow("an album count beyond the list") << CountsDatabase({4, 1}, 2) << "2 Albums"
                                                    << "5 Photos" << true << QString();
    // The cut item still counts, as every item read does, resolved or not.
    QTest::newRow("cut inside the album list") << CutDatabase({4, 1}) << "2 Albums"
                                               << "5 Photos" << true << QString();
    QTest::newRow("a named pipe for a database") << QByteArray("pipe") << "0 Albums"
                                                 << "0 Photos" << true << none;
    QTest::newRow("noise for a database") << QByteArray(4096, '\x5a') << "0 Albums"
                                          << "0 Photos" << true << none;
  }
  void counts() {
    QFETCH(QByteArray, database);
    QFETCH(QString, albums);
    QFETCH(QString, photos);
    QFETCH(bool, damaged);
    QFETCH(QString, nothing);
    const QString root = _world->AddVolume("Pod", database);
    const QString file = root + "/Photos/Photo Database";
    if (database.isEmpty() || database == "pipe") QVERIFY(QFile::remove(file));
    if (database == "pipe") QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
    winBasic* page = ShowSummary(root);
    QCOMPARE(page->StaticText(1)->text(), QStringLiteral("Found:"));
    QCOMPARE(page->StaticText(2)->text(), albums);
    QCOMPARE(page->StaticText(3)->text(), photos);
    const QString notice =
        damaged ? QStringLiteral("The photo database on this device is damaged; some photos may be missing.")
                : QString();
    // Each line told stands under the counts, the first free one first.
    QStringList told;
    for (const QString& line : {notice, nothing})
      if (!line.isEmpty()) told << line;
    for (int line = 4; line <= 7; ++line) {
      QLabel* label = page->StaticText(line);
      QCOMPARE(label->text(), told.value(line - 4));
      if (told.value(line - 4).isEmpty()) continue;
      QVERIFY(label->isVisible());
      QVERIFY(label->height() >= label->heightForWidth(label->width()));
    }
    if (damaged) QVERIFY2(_world->Log().contains(notice), qPrintable(_world->Log()));
    const QStringList back{"tbrBack=Back", "ToolItem2=Untitled"};
    QCOMPARE(ToolbarCaptions(), nothing.isEmpty() ? back + QStringList{"tbrHardDrive=Copy To Hard Drive"} : back);
    QTRY_VERIFY(!page->thrLogPhotoInformation().IsRunning());
    if (!nothing.isEmpty()) {
      QVERIFY(PressReturnInHost());
      _world->Settle();
      QCOMPARE(TopPageAs<winBasic>(), page);
      QCOMPARE(FilesUnder(_world->Pictures()), QStringList{});
      QCOMPARE(_world->app->ServerLog->TextsOf("StartBasicCopyToHardDrive"), QStringList{});
    }
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // The whole road on a libgpod tree: every photo of every album but the
  // first, as a JPEG of the table size holding the decoded picture.
  void exportWritesEveryPhoto() {
    const QString root = _world->AddTreeVolume("GPOD", kTree);
    QVERIFY(QDir().mkpath(Export("Snapwick 1")));
    QVERIFY(QDir().mkpath(Export("Snapwick 2")));
    winBasic* summary = ShowSummary(root);
    QVERIFY(ClickToolbar("tbrHardDrive"));
    // The page makes the folder on its own thread.
    QTRY_VERIFY(QFileInfo(Export("Snapwick 3")).isDir());
    QVERIFY(_world->app->ServerLog->Subjects().contains(QStringLiteral("StartBasicCopyToHardDrive")));
    QVERIFY(TopPageAs<PhotoExporterForm>() != nullptr);
    QCOMPARE(ToolbarCaptions(), (QStringList{"ToolItem1=", "ToolItem2=Untitled", "tbrStop=Stop"}));
    QVERIFY(!MainWindowFWS::Instance().KeepFlag(2));
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QCOMPARE(
        FilesUnder(Export("Snapwick 3")),
        (QStringList{"Family_ 2009", "Family_ 2009/Family_ 2009 65.jpg", "Family_ 2009/Family_ 2009 66.jpg",
                     "Holiday", "Holiday/Holiday 64.jpg", "Holiday/Holiday 65.jpg"}));
    for (const auto& album : summary->Device()->Photos()->Albums()) {
      if (album->Title() == QLatin1String("Photo Library")) continue;
      const QString name = album->Title().replace(':', '_');
      for (const auto& image : album->Images()) {
        const auto format = image->LargestFormat();
        const QImage written(Export("Snapwick 3/") + name + "/" + name + " " + QString::number(image->Id()) +
                             ".jpg");
        QCOMPARE(written.size(), QSize(int(format->Width()), int(format->Height())));
        const double difference = MeanDifference(written, format->PictureFromFile()->Image());
        QVERIFY2(difference >= 0 && difference < 4.0, qPrintable(QString::number(difference)));
      }
    }
    QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied 4 photos in 2 albums"));
    // "Family: 2009" is in the folder "Family_ 2009", and the result says so.
    QCOMPARE(result->txtDetail()->Text(), RenamedLine(1));
    QVERIFY(result->txtDetail()->isVisible());
    QVERIFY2(_world->Log().contains(QStringLiteral("The album \"Family: 2009\" is copied into the folder %1")
                                        .arg(Export("Snapwick 3/Family_ 2009"))),
             qPrintable(_world->Log()));
    QCOMPARE(_world->app->ServerLog->TextsOf("FinishedCopying"), QStringList{"Copied 4 photos in 2 albums"});
    QCOMPARE(ToolbarCaptions(),
             (QStringList{"tbrBack=Back", "ToolItem2=Untitled", "tbrShow=Show Copied Files"}));
    QVERIFY(ClickToolbar("tbrShow"));
    // Looked at on the disk's thread before it is opened.
    QTRY_COMPARE(_world->Opened, QList<QUrl>{QUrl::fromLocalFile(Export("Snapwick 3"))});
    QVERIFY(ClickToolbar("tbrBack"));
    QCOMPARE(TopPageAs<winBasic>(), summary);
    QCOMPARE(summary->StaticText(2)->text(), QStringLiteral("2 Albums"));
    QVERIFY(_world->Uncaught.isEmpty());
    // A second copy goes to the next free folder.
    QVERIFY(ClickToolbar("tbrHardDrive"));
    QVERIFY(WaitForResult());
    QCOMPARE(FilesUnder(Export("Snapwick 4")).size(), 6);
  }

  void undecodablePhotosAreSkipped() {
    const QString root = _world->AddVolume("Pod", MixedDatabase(), MixedFiles('a'));
    ShowSummary(root);
    QVERIFY(ClickToolbar("tbrHardDrive"));
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QCOMPARE(FilesUnder(Export("Snapwick 1")), (QStringList{"Mixed", "Mixed/Mixed 100.jpg"}));
    QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied 1 photos in 1 albums"));
    // Photo 102 has no rendition at all and photo 103 no image: the database
    // does not tell what they are.
    QCOMPARE(result->txtDetail()->Text(),
             QStringLiteral("1 photo could not be copied: it could not be read (see the log).\n"
                            "2 photos could not be copied: the photo database is damaged."));
    QVERIFY(_world->Log().contains("Skipped photo 101 of album Mixed"));
    QVERIFY(
        _world->Log().contains("Skipped photo 102 of album Mixed: the photo database holds no rendition"));
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // Stop after a photo keeps that photo and everything before it; the photo
  // handed out next may still have been committed before Stop reached the
  // workers, and then it is on disk and counted. Either way the count, the
  // albums and the files agree, and no temporary file stays behind.
  void stopLeavesAConsistentCount_data() {
    QTest::addColumn<int>("stopAfter"); // running photo number after which Stop is clicked
    QTest::newRow("after the first photo") << 1;
    QTest::newRow("after the last photo of an album") << 2;
    QTest::newRow("after the last photo") << 4;
  }
  void stopLeavesAConsistentCount() {
    QFETCH(int, stopAfter);
    ShowSummary(_world->AddTreeVolume("GPOD", kTree));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    // One photo at a time, so that at most one more photo is under way when Stop comes.
    exporter->Options.InFlight = 1;
    exporter->AfterPhoto = [&](int photo) {
      if (photo == stopAfter) ClickToolbar("tbrStop"), ClickToolbar("tbrStop");
    };
    PhotoExporterFinishedForm* finished = WaitForResult();
    QVERIFY(finished);
    const QStringList photos{"Holiday/Holiday 64.jpg", "Holiday/Holiday 65.jpg",
                             "Family_ 2009/Family_ 2009 65.jpg", "Family_ 2009/Family_ 2009 66.jpg"};
    // A photo dropped while it was being written takes its temporary file with it, soon after.
    QStringList files;
    QTRY_VERIFY_WITH_TIMEOUT((files = FilesUnder(Export("Snapwick 1")), files.filter(".part").isEmpty()),
                             5000);
    const QStringList written = files.filter(".jpg");
    const int count = int(written.size());
    QVERIFY2(count >= stopAfter && count <= std::min(stopAfter + 1, 4), qPrintable(files.join(", ")));
    QCOMPARE(written, [&] {
      QStringList first = photos.mid(0, count);
      first.sort();
      return first;
    }());
    // An album counts, and has its folder, once one of its photos is written.
    const int albums = int(files.size() - written.size());
    QCOMPARE(albums, count > 2 ? 2 : 1);
    const QString result = QStringLiteral("Copied %1 photos in %2 albums").arg(count).arg(albums);
    QCOMPARE(finished->txtProgress()->Text(), result);
    // Once a photo of "Family: 2009" is written, its folder "Family_ 2009" is told.
    QStringList lines;
    if (count < 4) lines << StoppedLine(4 - count);
    if (count > 2) lines << RenamedLine(1);
    const QString detail = lines.join('\n');
    QCOMPARE(finished->txtDetail()->Text(), detail);
    QCOMPARE(finished->txtDetail()->isVisible(), !detail.isEmpty());
    QCOMPARE(_world->app->ServerLog->TextsOf("FinishedCopying"), QStringList{result});
  }

  // Several photos in flight on several workers, the folders made by the
  // photos written: Stop leaves the files the result counts, an album folder
  // for each album counted and none without a photo. The album line never
  // runs ahead of the photo told under it.
  void stopWithPhotosInFlight_data() {
    QTest::addColumn<int>("albums");
    QTest::addColumn<int>("photos");
    QTest::addColumn<int>("stopAfter");
    QTest::newRow("13 albums of one photo, after the first") << 13 << 13 << 1;
    QTest::newRow("4 albums of 6 photos, after the first") << 4 << 24 << 1;
    QTest::newRow("4 albums of 6 photos, after an album's last") << 4 << 24 << 6;
    QTest::newRow("4 albums of 6 photos, after the ninth") << 4 << 24 << 9;
  }
  void stopWithPhotosInFlight() {
    QFETCH(int, albums);
    QFETCH(int, photos);
    QFETCH(int, stopAfter);
    ShowSummary(_world->AddVolume("Pod", NoiseDatabase(photos, albums), NoiseFiles()));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    // Two workers: eight photos in flight, so that Stop always leaves photos behind.
    exporter->Options.Workers = 2;
    QStringList lines, expected;
    exporter->AfterPhoto = [&](int photo) {
      const int album = (photo - 1) * albums / photos + 1;
      lines << exporter->txt2()->Text();
      expected << QStringLiteral("In album Noise %1 (%1 of %2)").arg(album).arg(albums);
      // Twice: a first click close to "Copy To Hard Drive" counts as its double click.
      if (photo == stopAfter) ClickToolbar("tbrStop"), ClickToolbar("tbrStop");
    };
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QTRY_VERIFY_WITH_TIMEOUT(!exporter->Thread1().IsRunning(), 30000);
    QCOMPARE(lines, expected);
    const ExportTally tally = TallyOf(Export("Snapwick 1"));
    QVERIFY2(tally.Photos >= stopAfter && tally.Photos < photos, qPrintable(QString::number(tally.Photos)));
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QCOMPARE(result->txtDetail()->Text(), StoppedLine(photos - tally.Photos));
    QVERIFY2(tally.EmptyAlbums == 0, qPrintable(FilesUnder(Export("Snapwick 1")).join(", ")));
    QCOMPARE(DamagedFiles(Export("Snapwick 1")), QStringList{});
  }

  // Stop after photos that could not be read: the result tells both reasons,
  // each with its own count, and together with the count they make up every
  // photo. One photo at a time the counts are known; with photos in flight on
  // two workers only their sum is.
  void stopAfterUnreadablePhotos_data() {
    QTest::addColumn<QList<int>>("unreadable"); // indexes of the 12 photos
    QTest::addColumn<int>("stopAfter");
    QTest::addColumn<bool>("oneAtATime");
    QTest::newRow("four unreadable first, one at a time") << QList<int>{0, 1, 2, 3} << 6 << true;
    QTest::newRow("one unreadable, one at a time") << QList<int>{1} << 3 << true;
    QTest::newRow("unreadable among photos in flight") << QList<int>{1, 5, 9} << 2 << false;
  }
  void stopAfterUnreadablePhotos() {
    QFETCH(QList<int>, unreadable);
    QFETCH(int, stopAfter);
    QFETCH(bool, oneAtATime);
    ShowSummary(_world->AddVolume("Pod", FaultyNoiseDatabase(12, 1, unreadable), NoiseFiles()));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    if (oneAtATime)
      exporter->Options.InFlight = 1;
    else
      exporter->Options.Workers = 2;
    exporter->AfterPhoto = [&](int photo) {
      if (photo == stopAfter) ClickToolbar("tbrStop"), ClickToolbar("tbrStop");
    };
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QTRY_VERIFY_WITH_TIMEOUT(!exporter->Thread1().IsRunning(), 30000);
    const ExportTally tally = TallyOf(Export("Snapwick 1"));
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    const QString detail = result->txtDetail()->Text();
    QCOMPARE(CountedInDetail(detail), 12 - tally.Photos);
    const QStringList lines = detail.split('\n');
    QCOMPARE(lines.size(), 2);
    if (oneAtATime) {
      const int failed = int(unreadable.size());
      QCOMPARE(detail, NotCopiedLine(failed, "they could not be read (see the log).") + "\n" +
                           StoppedLine(12 - failed - tally.Photos));
    } else {
      QVERIFY2(lines[0].endsWith("could not be read (see the log)."), qPrintable(detail));
      QVERIFY2(lines[1].endsWith("the copy was stopped before the end."), qPrintable(detail));
    }
  }

  // Photos that fail for several reasons in one run are told under each
  // reason with its own count: a photo that cannot be read does not make the
  // one that cannot be written "unreadable" too. A folder stands where photo 106
  // goes, made once the album folder is there.
  void reasonsAreToldApart_data() {
    QTest::addColumn<int>("missing"); // album items whose image the database does not hold
    QTest::addColumn<QString>("detail");
    const QString read = "2 photos could not be copied: they could not be read (see the log).";
    const QString written = "1 photo could not be copied: it could not be written (see the log).";
    QTest::newRow("unreadable and unwritable") << 0 << read + "\n" + written;
    QTest::newRow("and missing from the database")
        << 2 << read + "\n" + written + "\n2 photos could not be copied: the photo database is damaged.";
  }
  void reasonsAreToldApart() {
    QFETCH(int, missing);
    QFETCH(QString, detail);
    ShowSummary(_world->AddVolume("Pod", FaultyNoiseDatabase(8, 1, {1, 2}, missing), NoiseFiles()));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    // One photo at a time: photo 106 is not yet under way when the folder comes.
    exporter->Options.InFlight = 1;
    exporter->AfterPhoto = [&](int photo) {
      if (photo == 1) QVERIFY(QDir().mkpath(Export("Snapwick 1/Noise/Noise 106.jpg")));
    };
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied 5 photos in 1 albums"));
    QCOMPARE(result->txtDetail()->Text(), detail);
    // The folder in the photo's place is no photo.
    QCOMPARE(JpegsUnder(Export("Snapwick 1")), 5 + 1);
    QVERIFY2(_world->Log().contains("Skipped photo 106 of album Noise: could not rename " +
                                    Export("Snapwick 1/Noise/Noise 106.jpg")),
             qPrintable(_world->Log()));
  }

  // A database whose first image record cannot be read holds no photo the
  // albums could copy: the summary counts the albums' items, says that the
  // database is damaged and that none of them can be found, and offers no copy.
  void unreadableFirstImageRecord() {
    QByteArray database = NoiseDatabase(6, 3);
    database.replace(database.indexOf("mhii"), 4, "mhiX");
    winBasic* summary = ShowSummary(_world->AddVolume("Pod", database, NoiseFiles()));
    QCOMPARE(summary->StaticText(3)->text(), QStringLiteral("6 Photos"));
    QCOMPARE(summary->StaticText(4)->text(), PhotoDB::DamageNotice);
    QCOMPARE(summary->StaticText(5)->text(), winBasic::NoneFoundText);
    QVERIFY(!ClickToolbar("tbrHardDrive"));
    QCOMPARE(FilesUnder(_world->Pictures()), QStringList{});
  }

  // Stop at once after "Copy To Hard Drive": before the run looked at its
  // first photo, or while that photo is under way. No album folder is left
  // without a photo, and the albums counted are those that hold one.
  void stopRightAfterTheStart_data() {
    QTest::addColumn<bool>("photoUnderWay");
    QTest::newRow("before the first photo") << false;
    QTest::newRow("while the first photo is under way") << true;
  }
  void stopRightAfterTheStart() {
    QFETCH(bool, photoUnderWay);
    ShowSummary(_world->AddVolume("Pod", NoiseDatabase(12, 3), NoiseFiles()));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    MainWindowFWSToolbar* toolbar = MainWindowFWS::Instance().MainToolbar();
    QCOMPARE(toolbar->Item(2)->Name(), QStringLiteral("tbrStop"));
    // As a click on Stop does, without the wait of the double-click guard.
    const auto stop = [&] { exporter->ToolbarAction(toolbar, toolbar->Item(2)); };
    // Every photo begun waits at its start until Stop has come.
    PhotoGate gate(photoUnderWay);
    exporter->Options.Began = gate.Hook();
    if (photoUnderWay) QVERIFY(QTest::qWaitFor([&] { return gate.Waiting() > 0; }, 30000));
    // The page's thread has not yet run when there is no photo under way.
    stop();
    // The photos held go on once the run has taken Stop in: let go before,
    // they could all be written first on a busy machine, and Stop come too late.
    if (photoUnderWay) QVERIFY(WaitForCopyToStop(*_world, "Stop was pressed"));
    gate.Open();
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QTRY_VERIFY_WITH_TIMEOUT(!exporter->Thread1().IsRunning(), 30000);
    const ExportTally tally = TallyOf(Export("Snapwick 1"));
    QCOMPARE(tally.EmptyAlbums, 0);
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QCOMPARE(result->txtDetail()->Text(), StoppedLine(12 - tally.Photos));
    // A copy stopped before it wrote a photo leaves no empty export folder behind.
    if (!photoUnderWay) QCOMPARE(FilesUnder(_world->Pictures()), QStringList{});
    QCOMPARE(DamagedFiles(Export("Snapwick 1")), QStringList{});
  }

  // The export folder or the album folder being written put aside after
  // photo N and a link to a folder outside Pictures put in its place, while
  // photos are in flight: not a byte goes outside, the copy stops as for a
  // folder that cannot be written to, and what it counts is what the folder it
  // made holds. Two workers: at most eight photos run ahead of the one told,
  // so the album of photo N still has photos to come.
  void replacedFolderTakesNothing_data() {
    QTest::addColumn<QString>("replaced"); // under Pictures
    QTest::addColumn<int>("afterPhoto");
    for (const int photo : {1, 11, 21}) {
      const int album = (photo - 1) / 10 + 1;
      QTest::addRow("export folder after photo %d", photo) << QStringLiteral("Snapwick 1") << photo;
      QTest::addRow("album folder after photo %d", photo)
          << QStringLiteral("Snapwick 1/Noise %1").arg(album) << photo;
    }
  }
  void replacedFolderTakesNothing() {
    QFETCH(QString, replaced);
    QFETCH(int, afterPhoto);
    const QString outside = _world->home.filePath("outside");
    QVERIFY(QDir().mkpath(outside));
    ShowSummary(_world->AddVolume("Pod", NoiseDatabase(40, 4), NoiseFiles()));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    exporter->Options.Workers = 2;
    const QString path = Export(replaced), aside = path + " aside";
    exporter->AfterPhoto = [&](int photo) {
      if (photo != afterPhoto) return;
      QVERIFY(QFile::rename(path, aside));
      QVERIFY(QFile::link(outside, path));
    };
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QTRY_VERIFY_WITH_TIMEOUT(!exporter->Thread1().IsRunning(), 30000);
    QCOMPARE(FilesUnder(outside), QStringList{});
    const QString made = replaced == "Snapwick 1" ? aside : Export("Snapwick 1");
    const ExportTally tally = TallyOf(made);
    QVERIFY2(tally.Photos >= afterPhoto && tally.Photos < 40, qPrintable(QString::number(tally.Photos)));
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    // The export folder put aside is no longer where the result would show it.
    const QString gone = replaced == "Snapwick 1" ? "\nThe folder \"" + Export("Snapwick 1") +
                                                         "\" is no longer there: it was moved or removed during "
                                                         "the copy."
                                                   : QString();
    QCOMPARE(result->txtDetail()->Text(),
             QStringLiteral("%1 photos could not be copied: the folder cannot be written to.")
                     .arg(40 - tally.Photos) +
                 gone);
    QCOMPARE(ToolbarCaptions().contains("tbrShow=Show Copied Files"), gone.isEmpty());
    QCOMPARE(tally.EmptyAlbums, 0);
    QCOMPARE(DamagedFiles(made), QStringList{});
    QVERIFY2(_world->Log().contains("moved, removed or replaced"), qPrintable(_world->Log()));
  }

  void progressLines() {
    ShowSummary(_world->AddTreeVolume("GPOD", kTree));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QStringList seen;
    exporter->AfterPhoto = [&](int photo) {
      seen << exporter->txt1()->Text() + " | " + exporter->txt2()->Text() + " | " + exporter->txt3()->Text();
      if (photo == 3) SaveScreenshot("export-page");
    };
    QVERIFY(WaitForResult());
    SaveScreenshot("result-page");
    QCOMPARE(seen,
             (QStringList{"Copying photo (1 of 2) | In album Holiday (1 of 2) | Photo (1 of 4) total",
                          "Copying photo (2 of 2) | In album Holiday (1 of 2) | Photo (2 of 4) total",
                          "Copying photo (1 of 2) | In album Family: 2009 (2 of 2) | Photo (3 of 4) total",
                          "Copying photo (2 of 2) | In album Family: 2009 (2 of 2) | Photo (4 of 4) total"}));
  }

  // Album titles become names inside the export folder only; equal cleaned
  // titles share a folder. A photo is written once per file: one that two
  // albums of one folder hold is one file and counts once, and nothing is told
  // missing. Every album whose folder is named other than its title is
  // counted under the result.
  void albumTitlesAsNames_data() {
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<uint>("id");
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("result");
    QTest::addColumn<int>("renamed"); // albums in a folder named other than their titles
    QTest::newRow("equal cleaned titles")
        << QStringList{"a/b", "a:b"} << 5u << QStringList{"a_b", "a_b/a_b 5.jpg"}
        << "Copied 1 photos in 1 albums" << 2;
    QTest::newRow("two unnamed albums")
        << QStringList{"", ""} << 5u << QStringList{"Unnamed", "Unnamed/Unnamed 5.jpg"}
        << "Copied 1 photos in 1 albums" << 0;
    QTest::newRow("parent folder name")
        << QStringList{".."} << 5u << QStringList{"__", "__/__ 5.jpg"} << "Copied 1 photos in 1 albums" << 1;
    QTest::newRow("only spaces") << QStringList{"   "} << 5u
                                 << QStringList{"Unknown", "Unknown/Unknown 5.jpg"}
                                 << "Copied 1 photos in 1 albums" << 1;
    QTest::newRow("top bit of the id")
        << QStringList{"Trip"} << 0x80000001u << QStringList{"Trip", "Trip/Trip 2147483649.jpg"}
        << "Copied 1 photos in 1 albums" << 0;
    const QString longTitle = QString(300, QChar(0x5199));
    const QString cut = QString(80, QChar(0x5199));
    QTest::newRow("very long title") << QStringList{longTitle} << 5u
                                     << QStringList{cut, cut + "/" + cut + " 5.jpg"}
                                     << "Copied 1 photos in 1 albums" << 1;
  }
  void albumTitlesAsNames() {
    QFETCH(QStringList, titles);
    QFETCH(uint, id);
    QFETCH(QStringList, files);
    QFETCH(QString, result);
    QFETCH(int, renamed);
    ShowSummary(_world->AddVolume("Pod", TitlesDatabase(titles, id), MixedFiles('a')));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    PhotoExporterFinishedForm* finished = WaitForResult();
    QVERIFY(finished);
    QCOMPARE(finished->txtProgress()->Text(), result);
    QCOMPARE(finished->txtDetail()->Text(), renamed ? RenamedLine(renamed) : QString());
    QCOMPARE(
        FilesUnder(_world->Pictures()), QStringList{"Snapwick 1"} + [&] {
          QStringList inside;
          for (const QString& f : files)
            inside << "Snapwick 1/" + f;
          return inside;
        }());
  }

  // A photo listed twice in an album counts as its one file does: copied
  // once, or not copied once, for its file's reason.
  void photoListedTwiceCountsAsItsFile_data() {
    QTest::addColumn<uint>("id");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("detail");
    QTest::newRow("a photo that is copied") << 100u << "Copied 1 photos in 1 albums" << QString();
    QTest::newRow("a photo that cannot be read")
        << 101u << "Copied 0 photos in 0 albums"
        << "1 photo could not be copied: it could not be read (see the log).";
  }
  void photoListedTwiceCountsAsItsFile() {
    QFETCH(uint, id);
    QFETCH(QString, result);
    QFETCH(QString, detail);
    ShowSummary(_world->AddVolume("Pod", MixedDatabase({id, id}), MixedFiles('a')));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    PhotoExporterFinishedForm* finished = WaitForResult();
    QVERIFY(finished);
    QCOMPARE(finished->txtProgress()->Text(), result);
    QCOMPARE(finished->txtDetail()->Text(), detail);
    QCOMPARE(JpegsUnder(Export("Snapwick 1")), id == 100u ? 1 : 0);
  }

  // A copy that wrote nothing still reaches the result, and leaves no empty
  // export folder behind, nor offers to show one. (A device with no photo to
  // copy offers no copy at all: see counts.)
  void copyThatWroteNothing_data() {
    QTest::addColumn<QByteArray>("database");
    QTest::addColumn<QString>("detail");
    QTest::newRow("every photo unreadable")
        << MixedDatabase({101}) << NotCopiedLine(1, "they could not be read (see the log).");
  }
  void copyThatWroteNothing() {
    QFETCH(QByteArray, database);
    QFETCH(QString, detail);
    ShowSummary(_world->AddVolume("Pod", database, MixedFiles('a')));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied 0 photos in 0 albums"));
    QCOMPARE(result->txtDetail()->Text(), detail);
    QCOMPARE(FilesUnder(_world->Pictures()), QStringList{});
    QCOMPARE(ToolbarCaptions(), (QStringList{"tbrBack=Back", "ToolItem2=Untitled"}));
    QVERIFY(!_world->ClickWithoutFolderOpener("tbrShow"));
    QCOMPARE(_world->app->MessageBoxes, QStringList{});
  }

  // "Show Copied Files" is offered only for a folder that holds the photos
  // copied, and each press looks again: a folder taken away after the copy
  // (removed, or another put under its name) or emptied of the photos is
  // told in plain words and no longer offered; one taken away during the
  // copy is not offered, and the result says why.
  void showCopiedFilesTellsTheTruth_data() {
    QTest::addColumn<QString>("during"); // done to the folder once the first photo is written
    QTest::addColumn<QString>("after");  // done to it once the result shows
    QTest::addColumn<QString>("told");   // the message of the press, or what the result adds; empty: opened
    const QString folder = QStringLiteral("\"%1/Snapwick 1\"");
    QTest::newRow("still there") << QString() << QString() << QString();
    QTest::newRow("removed after the copy") << QString() << "remove"
                                            << "The folder " + folder + " is no longer there: it was moved or "
                                                                        "removed after the copy.";
    QTest::newRow("another folder under its name after the copy")
        << QString() << "replace"
        << "The folder " + folder + " is no longer there: it was moved or removed after the copy.";
    QTest::newRow("photos removed after the copy")
        << QString() << "empty"
        << "The folder " + folder + " no longer holds the copied photos: they were moved or removed after the copy.";
    QTest::newRow("removed during the copy")
        << "remove" << QString()
        << "The folder " + folder + " is no longer there: it was moved or removed during the copy.";
    QTest::newRow("photos removed during the copy")
        << "empty" << QString()
        << "The folder " + folder + " no longer holds the copied photos: they were moved or removed during the "
                                    "copy.";
  }
  void showCopiedFilesTellsTheTruth() {
    QFETCH(QString, during);
    QFETCH(QString, after);
    QFETCH(QString, told);
    told = told.arg(_world->Pictures());
    const QString folder = Export("Snapwick 1");
    ShowSummary(_world->AddTreeVolume("GPOD", kTree));
    QVERIFY(CopyOnePhotoAtATime(1, [&] { QVERIFY(TakeAway(folder, during)); }));
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    const QStringList back{"tbrBack=Back", "ToolItem2=Untitled"};
    if (!during.isEmpty()) {
      QVERIFY2(result->txtDetail()->Text().endsWith(told), qPrintable(result->txtDetail()->Text()));
      QCOMPARE(ToolbarCaptions(), back);
      return;
    }
    // The tree's "Family: 2009" lands in "Family_ 2009".
    QCOMPARE(result->txtDetail()->Text(), RenamedLine(1));
    QCOMPARE(ToolbarCaptions(), back + QStringList{"tbrShow=Show Copied Files"});
    QVERIFY(TakeAway(folder, after));
    QVERIFY(ClickToolbar("tbrShow"));
    QTRY_VERIFY(result->Looked());
    _world->Settle();
    QCOMPARE(_world->Opened, told.isEmpty() ? QList<QUrl>{QUrl::fromLocalFile(folder)} : QList<QUrl>{});
    QCOMPARE(_world->app->MessageBoxes, told.isEmpty() ? QStringList{} : QStringList{told});
    QCOMPARE(ToolbarCaptions(), told.isEmpty() ? back + QStringList{"tbrShow=Show Copied Files"} : back);
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // Pictures is created when missing; an export folder that cannot be made stops the copy.
  void exportFolderProblems() {
    const QString root = _world->AddVolume("Pod", MixedDatabase(), MixedFiles('a'));
    ShowSummary(root);
    QVERIFY(!QFileInfo::exists(_world->Pictures()));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    QVERIFY(WaitForResult());
    QVERIFY(QFileInfo(Export("Snapwick 1")).isDir());
    QVERIFY(ClickToolbar("tbrBack"));

    QVERIFY(QDir(_world->Pictures()).removeRecursively());
    QFile blocker(_world->Pictures());
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const int pages = MainWindowFWS::Instance().PageCount();
    QVERIFY(ClickToolbar("tbrHardDrive"));
    // The copy page tells it and goes again, back to the summary.
    QTRY_COMPARE(_world->app->MessageBoxes.size(), 1);
    QVERIFY(_world->app->MessageBoxes.first().contains("could not be created"));
    QTRY_COMPARE(MainWindowFWS::Instance().PageCount(), pages);
  }

  // Two devices with the same thumbnail file names: the second export shows the
  // second device's pixels.
  void secondDeviceExportsItsOwnPixels() {
    const QString first = _world->AddVolume("PodA", MixedDatabase(), MixedFiles('a'));
    const QString second = _world->AddVolume("PodB", MixedDatabase(), MixedFiles('z'));
    ShowSummary(first);
    QVERIFY(ClickToolbar("tbrHardDrive"));
    QVERIFY(WaitForResult());
    QVERIFY(ClickToolbar("tbrBack"));
    QVERIFY(ClickToolbar("tbrBack"));
    ShowSummary(second);
    QVERIFY(ClickToolbar("tbrHardDrive"));
    QVERIFY(WaitForResult());
    const QImage a(Export("Snapwick 1/Mixed/Mixed 100.jpg"));
    const QImage b(Export("Snapwick 2/Mixed/Mixed 100.jpg"));
    QVERIFY(!a.isNull() && !b.isNull());
    QVERIFY(MeanDifference(a, b) > 20);
    const auto device = iPod::CreateiPod(FolderItem(second));
    const auto expected = device->Photos()->Albums()[1]->Images()[0]->LargestFormat();
    QVERIFY(MeanDifference(b, expected->PictureFromFile()->Image()) < 4.0);
  }
  // The window's thread never waits for the workers: while a worker is inside
  // a large original (held at the photo's start, as a slow decode would hold
  // it), the event loop goes on: its timers fire and posted calls run. Every
  // photo is read, decoded and encoded on a worker; let go one after the
  // other, they are all copied whole. The longest gap of the event loop
  // during such a copy is the benchmark's to tell.
  void eventLoopGoesOnWhileAWorkerIsInAnOriginal() {
    const QByteArray original = PhotoJpeg(6000, 4000);
    constexpr int kPhotos = 6;
    ShowSummary(_world->AddVolume("Pod", OriginalsDatabase(kPhotos, original.size()),
                                  {{"Thumbs/Original.ithmb", original}}));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    // One worker: one photo under way at a time, while the page's thread has
    // handed out others and waits for room, then for the last ones.
    exporter->Options.Workers = 1;
    PhotoGate gate(true);
    exporter->Options.Began = gate.Hook();
    int beats = 0;
    QTimer beat;
    QObject::connect(&beat, &QTimer::timeout, [&] { ++beats; });
    beat.start(1);
    for (int photo = 1; photo <= kPhotos; ++photo) {
      QVERIFY2(QTest::qWaitFor([&] { return gate.Begun().size() == photo && gate.Waiting() == 1; }, 60000),
               qPrintable(QString::number(photo)));
      const int from = beats;
      bool posted = false;
      QMetaObject::invokeMethod(
          &beat, [&] { posted = true; }, Qt::QueuedConnection);
      QVERIFY(QTest::qWaitFor([&] { return beats >= from + 3 && posted; }, 60000));
      QCOMPARE(gate.Waiting(), 1);
      gate.LetHeldGo();
    }
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied 6 photos in 1 albums"));
    QCOMPARE(gate.Begun().size(), kPhotos);
    QVERIFY(!gate.BegunOnMakersThread());
    QVERIFY(!gate.Overran());
    QCOMPARE(QImage(Export("Snapwick 1/Originals/Originals 100.jpg")).size(), QSize(6000, 4000));
  }

  // Stop during large photos ends the copy at once: no photo begins after
  // it, the photos under way are given up (they end on their own and leave
  // nothing behind), and what is left on disk are whole files, exactly as
  // many as the result says. Both workers are inside photos when Stop comes,
  // held at their start after the first photo was written, with the photos
  // handed out behind them waiting for a worker. How long Stop takes is the
  // benchmark's to tell.
  void stopDuringLargePhotos() {
    const QByteArray original = PhotoJpeg(6000, 4000);
    const int count = 16;
    ShowSummary(_world->AddVolume("Pod", OriginalsDatabase(count, original.size()),
                                  {{"Thumbs/Original.ithmb", original}}));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    exporter->Options.Workers = 2;
    PhotoGate gate(true, [](const QString& name) { return name != QLatin1String("Originals 100.jpg"); });
    exporter->Options.Began = gate.Hook();
    bool firstWritten = false;
    exporter->AfterPhoto = [&](int photo) { firstWritten = firstWritten || photo == 1; };
    QVERIFY(QTest::qWaitFor([&] { return firstWritten && gate.Waiting() == 2; }, 60000));
    QVERIFY(ClickToolbar("tbrStop"));
    QVERIFY(WaitForCopyToStop(*_world, "Stop was pressed"));
    const QStringList begunAtStop = gate.Begun();
    gate.Open();
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QTRY_VERIFY_WITH_TIMEOUT(!exporter->Thread1().IsRunning(), 60000);
    QCOMPARE(gate.Begun(), begunAtStop);
    QVERIFY(!gate.Overran());
    QCOMPARE(FilesUnder(Export("Snapwick 1")), (QStringList{"Originals", "Originals/Originals 100.jpg"}));
    QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied 1 photos in 1 albums"));
    QCOMPARE(result->txtDetail()->Text(), StoppedLine(count - 1));
    QCOMPARE(DamagedFiles(Export("Snapwick 1")), QStringList{});
  }

  // The second click of a double click on "Copy To Hard Drive" lands on
  // "Stop", which the export page puts in its place: it must not stop the copy.
  // It comes while the first photo is written; a long double-click interval
  // keeps a slow machine from outlasting it.
  void doubleClickOnCopyCopiesEverything() {
    ShowSummary(_world->AddTreeVolume("GPOD", kTree));
    QVERIFY(WaitForToolbarClicks());
    MainWindowFWSToolbar* toolbar = MainWindowFWS::Instance().MainToolbar();
    QWidget* copy = toolbar->WidgetOf(toolbar->Item(2));
    QVERIFY(copy);
    const QRect copyArea = copy->geometry();
    QTest::mouseClick(copy, Qt::LeftButton);
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(60000);
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    exporter->Options.InFlight = 1;
    bool secondClick = false;
    exporter->AfterPhoto = [&](int photo) {
      if (photo != 1) return;
      QWidget* stop = toolbar->WidgetOf(toolbar->Item(2));
      // Where the pointer rested on "Copy To Hard Drive" and "Stop" now is.
      const QRect both = copyArea.intersected(stop->geometry());
      if (both.isEmpty() || toolbar->childAt(both.center()) != stop) return;
      QTest::mouseClick(stop, Qt::LeftButton, {}, stop->mapFrom(toolbar, both.center()));
      secondClick = true;
    };
    PhotoExporterFinishedForm* result = WaitForResult();
    hints->setMouseDoubleClickInterval(interval);
    QVERIFY(result);
    QVERIFY(secondClick);
    QCOMPARE(toolbar->Item(2)->Name(), QStringLiteral("tbrShow"));
    QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied 4 photos in 2 albums"));
    // Nothing left out: the one line is the folder "Family_ 2009" of "Family: 2009".
    QCOMPARE(result->txtDetail()->Text(), RenamedLine(1));
  }

  // A device that goes away ends the copy at once, though the thumbnail file
  // was already copied and every photo could still be read: the copy finds it
  // gone by itself while the photo after it is held at its start, and writes
  // nothing more.
  void deviceGoneEndsTheCopy() {
    const QString root = _world->AddVolume("Pod", NoiseDatabase(12), NoiseFiles());
    ShowSummary(root);
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    exporter->Options.InFlight = 1;
    PhotoGate gate;
    exporter->Options.Began = gate.Hook();
    exporter->AfterPhoto = [&](int photo) {
      if (photo != 2) return;
      Volumes::Unregister(root);
      gate.Close();
    };
    QVERIFY(WaitForCopyToStop(*_world, "the device was disconnected"));
    gate.Open();
    VerifyEndedByFault(WaitForResult(), Export("Snapwick 1"), 2, 12, "the device was disconnected.");
    QCOMPARE(JpegsUnder(Export("Snapwick 1")), 2);
    QVERIFY(!gate.Overran());
  }

  // Where the system would not start a thread, the copy goes on with the
  // threads it got; without a single worker (the window's thread may not do
  // the photos) it ends before the first photo, and the result page tells why:
  // nothing copied, nothing left in the export folder.
  void threadStartsRefused_data() {
    QTest::addColumn<QByteArray>("kind");
    QTest::addColumn<int>("first"); // every start of the kind from this one is refused
    QTest::addColumn<bool>("complete");
    QTest::newRow("no worker") << QByteArray(ExportWorkerPool::kWorkerThread) << 1 << false;
    QTest::newRow("one worker of two") << QByteArray(ExportWorkerPool::kWorkerThread) << 2 << true;
    QTest::newRow("no flusher") << QByteArray(ExportWorkerPool::kFlushThread) << 1 << true;
    QTest::newRow("no thread for the device's files") << QByteArray(platform::DeviceLane::kThread) << 1 << true;
  }
  void threadStartsRefused() {
    QFETCH(QByteArray, kind);
    QFETCH(int, first);
    QFETCH(bool, complete);
    ShowSummary(_world->AddVolume("Pod", NoiseDatabase(12, 3), NoiseFiles()));
    platform::RefuseThreadStarts({kind.constData(), first, 0});
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    exporter->Options.Workers = 2;
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QTRY_VERIFY_WITH_TIMEOUT(!exporter->Thread1().IsRunning(), 30000);
    QVERIFY(platform::ThreadStartsCounted() >= first);
    platform::AllowThreadStarts();
    const ExportTally tally = TallyOf(Export("Snapwick 1"));
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QCOMPARE(DamagedFiles(Export("Snapwick 1")), QStringList{});
    if (complete) {
      QCOMPARE(tally.Photos, 12);
      QVERIFY(!result->txtDetail()->isVisible());
    } else {
      QCOMPARE(FilesUnder(Export("Snapwick 1")), QStringList{});
      QVERIFY(result->txtDetail()->isVisible());
      QCOMPARE(result->txtDetail()->Text(),
               QStringLiteral("12 photos could not be copied: the system would not start another thread."));
      QVERIFY(_world->Log().contains("The copy stops: the system would not start another thread"));
      SaveScreenshot("result-page-no-thread");
    }
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // Every core takes part, and the files, their names and the counts are the
  // same as one photo at a time gives.
  void workersGiveTheSameFiles() {
    ShowSummary(_world->AddVolume("Pod", NoiseDatabase(40), NoiseFiles()));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* parallel = TopPageAs<PhotoExporterForm>();
    parallel->Options.Workers = 4;
    QStringList order;
    parallel->AfterPhoto = [&](int photo) {
      order << QString::number(photo) + " " + parallel->txt1()->Text();
    };
    QVERIFY(WaitForResult());
    QVERIFY(ClickToolbar("tbrBack"));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    TopPageAs<PhotoExporterForm>()->Options.InFlight = 1;
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied 40 photos in 1 albums"));
    QCOMPARE(FilesUnder(Export("Snapwick 1")), FilesUnder(Export("Snapwick 2")));
    QCOMPARE(order.size(), 40);
    for (int i = 0; i < 40; ++i)
      QCOMPARE(order[i], QStringLiteral("%1 Copying photo (%1 of 40)").arg(i + 1));
    for (const QString& name : FilesUnder(Export("Snapwick 1")))
      if (name.endsWith(".jpg")) {
        QFile a(Export("Snapwick 1/") + name), b(Export("Snapwick 2/") + name);
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QCOMPARE(a.readAll(), b.readAll());
      }
  }
};

QTEST_MAIN(ExportTest)
#include "tst_export.moc"
