// The photo-format report of the summary page: which format ids are reported,
// what reaches the log file and the server log, and that a failure stays inside.

#include "ExportHelpers.h"
#include "ImageAlbumList.h"
#include "PhotoFormatReport.h"

using namespace PhotoDbFixture;

// Each test gets a fresh PagesWorld and a reset server report, because the report sends a format
// id only once per run (see the end of fullerReport), so an id sent by an earlier test would
// otherwise be missing.
class ReportTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;

  // Flattens the server log into one string per message, so a whole run can be compared at once: a
  // synchronous message with subject UnverifiedPhotoFormatsFWS and text 1019 becomes
  // "UnverifiedPhotoFormatsFWS waiting 1019".
  QStringList Reported() const {
    QStringList out;
    for (const auto& m : _world->app->ServerLog->Messages)
      out << m.Subject + (m.Synchronous ? " waiting " : " ") + m.Text;
    return out;
  }

private slots:
  void init() {
    _world = std::make_unique<PagesWorld>();
    PhotoFormatReport::ResetServerReport();
  }
  void cleanup() { _world.reset(); }

  // 57 bytes are 19 groups of 3 and encode to exactly 76 characters. 58 bytes spill one byte into
  // a 4-character line padded with "==". Zero bytes give one empty line, because splitting an
  // empty string yields one element.
  void base64Lines_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lineLengths");
    QTest::newRow("nothing") << 0 << QList<int>{0};
    QTest::newRow("57 bytes fill one line") << 57 << QList<int>{76};
    QTest::newRow("58 bytes add a short line") << 58 << QList<int>{76, 4};
    QTest::newRow("114 bytes fill two") << 114 << QList<int>{76, 76};
  }
  void base64Lines() {
    QFETCH(int, size);
    QFETCH(QList<int>, lineLengths);
    const QByteArray data = FormatBytes(1019, size);
    const QString text = PhotoFormatReport::Base64Lines(data);
    QList<int> lengths;
    for (const QString& line : text.split('\n'))
      lengths << int(line.size());
    QCOMPARE(lengths, lineLengths);
    // fromBase64 skips the newlines, so the lines joined back must decode to the original bytes.
    QCOMPARE(QByteArray::fromBase64(text.toLatin1()), data);
    if (size == 58) QVERIFY(text.endsWith("=="));
  }

  // In a script, albums are separated by "|", images by ";", and each image maps to its format
  // ids. An image's largest id is reported; a smaller one only where it is some image's largest.
  // Ids come in the order the albums are walked, and a repeat is skipped: Library gives 1019, then
  // Trip adds only 1013.
  void reportedIds_data() {
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("repeated largest id once")
        << "Library:1=1019;2=1019;3=1013" << QStringList{"1019", "1013"};
    QTest::newRow("only the largest of an image") << "Library:1=1013,1015,1019" << QStringList{"1019"};
    QTest::newRow("smaller ids when largest elsewhere")
        << "Library:1=1013,1015,1019|Trip:2=1015" << QStringList{"1019", "1015"};
    QTest::newRow("first album walked, not repeated later")
        << "Library:1=1019|Trip:2=1019;3=1013" << QStringList{"1019", "1013"};
    QTest::newRow("nothing to report") << "Library:|Trip:4=" << QStringList{};
  }
  // Through the summary page: its thread reports while the page is shown.
  void reportedIds() {
    QFETCH(QString, script);
    QFETCH(QStringList, ids);
    // Every thumbnail file is 58 bytes, so each log entry can be matched against Base64Lines of 58
    // bytes.
    const QString root =
        _world->AddVolume("Pod", ScriptDatabase(script, 58), ThumbFiles({1013, 1015, 1019}, 58));
    winBasic* page = ShowSummary(root);
    // The logs are read only after the page's thread has finished.
    QTRY_VERIFY(!page->thrLogPhotoInformation().IsRunning());
    QStringList expected;
    for (const QString& id : ids)
      expected << "UnverifiedPhotoFormatsFWS waiting " + id;
    QCOMPARE(Reported(), expected);
    const QString log = _world->Log();
    for (const QString& id : ids)
      QVERIFY(log.contains("Data: " + PhotoFormatReport::Base64Lines(FormatBytes(id.toInt(), 58))));
    // Exactly one Data entry per reported id, so no id is logged twice.
    QCOMPARE(log.count("Data: "), ids.size());
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // Full-resolution data runs to the end of its file; one entry holds at most
  // 1 MiB of it. On the summary page's thread the data is read and encoded on
  // a thread of its own; called anywhere else, right there.
  void dataIsCappedPerFormat_data() {
    QTest::addColumn<bool>("onPage");
    QTest::newRow("called directly") << false;
    QTest::newRow("the summary page's thread") << true;
  }
  void dataIsCappedPerFormat() {
    QFETCH(bool, onPage);
    // 300000 bytes past the limit, so a cut at DataLimit shows in the decoded length.
    const int size = PhotoFormatReport::DataLimit + 300000;
    const QString root =
        _world->AddVolume("Pod", ScriptDatabase("Library:1=9999", size), ThumbFiles({9999}, size));
    if (onPage) {
      winBasic* page = ShowSummary(root);
      // The long timeout allows for reading and encoding about 1 MiB on the page's thread.
      QTRY_VERIFY_WITH_TIMEOUT(!page->thrLogPhotoInformation().IsRunning(), 60000);
    } else {
      const auto device = iPod::CreateiPod(FolderItem(root));
      PhotoFormatReport::LogAllPhotoInformation(device->Photos()->Albums());
    }
    QVERIFY(_world->Uncaught.isEmpty());
    const QString log = _world->Log();
    QCOMPARE(log.count("Data: "), 1);
    // The entry's lines, up to its last (shorter) one: other entries may follow.
    QByteArray encoded;
    // The 6 skips "Data: ". A 76-character line is full, so the first shorter line closes the
    // entry.
    for (const QString& line : log.mid(log.indexOf("Data: ") + 6).split('\n')) {
      encoded += line.toLatin1();
      if (line.size() < 76) break;
    }
    QCOMPARE(QByteArray::fromBase64(encoded), FormatBytes(9999, PhotoFormatReport::DataLimit));
  }

  // A thumbnail file that is missing ends the report with a log entry, nothing more.
  void failureStaysInside() {
    // Format 1019 of image 2 has no thumbnail file. Only 1013 is expected, so the report stops at
    // that image, and image 3's 1015 is never sent.
    const QString root = _world->AddVolume("Pod", ScriptDatabase("Library:1=1013;2=1019;3=1015", 58),
                                           ThumbFiles({1013, 1015}, 58));
    const auto device = iPod::CreateiPod(FolderItem(root));
    PhotoFormatReport::LogAllPhotoInformation(device->Photos()->Albums());
    QCOMPARE(Reported(), QStringList{"UnverifiedPhotoFormatsFWS waiting 1013"});
    QVERIFY(_world->Log().contains("Photo format report ended: "));
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // A 60-byte format yields two messages. The first is a synchronous one for the largest id: a
  // length line, then base64 of compressed data. The second is an asynchronous summary with the
  // largest format and one Photo line per format.
  void fullerReport() {
    const QString root =
        _world->AddVolume("Pod", ScriptDatabase("Library:1=1013,1019", 60), ThumbFiles({1013, 1019}, 60));
    const auto device = iPod::CreateiPod(FolderItem(root));
    const auto albums = device->Photos()->Albums();
    PhotoFormatReport::LogAllPhotoInformationToServer(albums);
    const auto& messages = _world->app->ServerLog->Messages;
    QCOMPARE(messages.size(), 2);
    QCOMPARE(messages[0].Subject, QStringLiteral("PhotoFormatsFWS1019"));
    QVERIFY(messages[0].Synchronous);
    const QString length = messages[0].Text.section('\n', 0, 0);
    const QByteArray zipped =
        QByteArray::fromBase64(messages[0].Text.section('\n', 1).remove('\n').toLatin1());
    QCOMPARE(length, QStringLiteral("60"));
    // qUncompress expects a 4-byte big-endian size ahead of the stream: 00 00 00 3C for 60.
    QByteArray withLength(4, '\0');
    withLength[3] = char(60);
    QCOMPARE(qUncompress(withLength + zipped), FormatBytes(1019, 60));
    QCOMPARE(messages[1].Subject, QStringLiteral("PhotoFormatsFWS"));
    QVERIFY(!messages[1].Synchronous);
    const QStringList lines = messages[1].Text.split('\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Largest Format: 1019"));
    QVERIFY2(lines[1].startsWith("Photo: 1013 0220 0176 00000060 "), qPrintable(lines[1]));
    QVERIFY2(lines[2].startsWith("Photo: 1019 0720 0480 00000060 "), qPrintable(lines[2]));
    // An id is sent once per run.
    PhotoFormatReport::LogAllPhotoInformationToServer(albums);
    // The second run adds one message, not two, since 1019's data is not sent again.
    QCOMPARE(messages.size(), 3);
  }
};

QTEST_MAIN(ReportTest)
#include "tst_report.moc"
