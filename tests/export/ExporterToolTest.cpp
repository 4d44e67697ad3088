// The headless exporter as its users meet it: what --help tells, what a device
// it cannot read or copy nothing of leaves behind (nothing), and what a
// database whose photos cannot be found gives (no album folder, the same lines
// as the result page).

#include "ExporterRun.h"

#include <PhotoDbFixture.h>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

constexpr int kDeadlineMs = 60000;

} // namespace

class ExporterToolTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> _dir;

  QString Path(const QString& relative) const { return _dir->filePath(relative); }

  ExporterRan Run(const QStringList& arguments) const {
    QProcess exporter;
    StartExporter(exporter, arguments, Path("tmp"));
    return WaitForExporter(exporter, kDeadlineMs);
  }

private slots:
  void init() {
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir().mkpath(Path("tmp")));
  }
  void cleanup() { _dir.reset(); }

  void helpTellsWhatItDoes() {
    const ExporterRan ran = Run({"--help"});
    QCOMPARE(ran.Status, 0);
    QCOMPARE(ran.Errors, QString());
    for (const char* part :
         {"usage: photodb_export DEVICE-ROOT OUT-DIR [--png] [--jobs N]", "--png", "--jobs N", "--help",
          "Exit status:", "  0  every photo was copied", "  2  the arguments were wrong"})
      QVERIFY2(ran.Out.contains(QLatin1String(part)), qPrintable(ran.Out));
    // Wrong arguments still get the usage line, status 2, and the count line of nothing copied.
    const ExporterRan wrong = Run({"--frobnicate"});
    QCOMPARE(wrong.Status, 2);
    QVERIFY(wrong.Errors.startsWith("usage: photodb_export"));
    QVERIFY2(wrong.Out.startsWith("photos 0 albums 0 ") && wrong.Out.count(u'\n') == 1,
             qPrintable(wrong.Out));
  }

  // The output folder is made only once the device's photo database was read:
  // neither it nor a folder above it is left behind when nothing could be.
  void nothingReadLeavesNothing_data() {
    QTest::addColumn<bool>("deviceFolder");
    QTest::addColumn<QString>("message");
    QTest::newRow("no device folder") << false << "photodb_export: no device folder DEVICE";
    QTest::newRow("no photo database") << true << "the device has no photo database that could be read";
  }
  void nothingReadLeavesNothing() {
    QFETCH(bool, deviceFolder);
    QFETCH(QString, message);
    if (deviceFolder) {
      QVERIFY(PhotoDbFixture::WriteDeviceTree(Path("device"), PhotoDbFixture::NoiseDatabase(2)));
      QVERIFY(QFile::remove(Path("device/Photos/Photo Database")));
    }
    const ExporterRan ran = Run({Path("device"), Path("out/deeper/export")});
    QCOMPARE(ran.Status, 1);
    QVERIFY2(ran.Errors.contains(QString(message).replace("DEVICE", Path("device"))), qPrintable(ran.Errors));
    QVERIFY2(ran.Out.startsWith("photos 0 albums 0 ") && ran.Out.count(u'\n') == 1, qPrintable(ran.Out));
    QVERIFY(!QFileInfo::exists(Path("out")));
    QCOMPARE(QDir(Path("tmp")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{});
  }

  // A first image record that cannot be read leaves the albums no photo to
  // copy: none is counted, no album folder is made, and the lines say why. The
  // folders it made for the photos go again; a folder that was there stays.
  void unreadableFirstImageRecord_data() {
    QTest::addColumn<bool>("existing");
    QTest::newRow("output folder made") << false;
    QTest::newRow("output folder there before") << true;
  }
  void unreadableFirstImageRecord() {
    QFETCH(bool, existing);
    QByteArray database = PhotoDbFixture::NoiseDatabase(6, 3);
    database.replace(database.indexOf("mhii"), 4, "mhiX");
    QVERIFY(PhotoDbFixture::WriteDeviceTree(Path("device"), database, PhotoDbFixture::NoiseFiles()));
    if (existing) QVERIFY(QDir().mkpath(Path("out/deeper")));
    const ExporterRan ran = Run({Path("device"), Path("out/deeper")});
    QCOMPARE(ran.Status, 1);
    QVERIFY2(ran.Out.startsWith("photos 0 albums 0 "), qPrintable(ran.Out));
    QVERIFY2(ran.Errors.split('\n').contains("6 photos could not be copied: the photo database is damaged."),
             qPrintable(ran.Errors));
    QCOMPARE(QFileInfo::exists(Path("out")), existing);
    QCOMPARE(QDir(Path("out/deeper")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
             QStringList{});
  }
};

QTEST_GUILESS_MAIN(ExporterToolTest)
#include "ExporterToolTest.moc"
