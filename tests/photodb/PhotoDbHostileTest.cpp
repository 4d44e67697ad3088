// Hostile and damaged photo databases, written by our own fixture writer: each
// is read in bounded time and memory, keeps what could be read, is reported as
// damaged, and the headless exporter tells what it did.
#include "HeapInUse.h"
#include "TestDevice.h"
#include "TextLengthRows.h"

#include <Exceptions.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <PhotoDB.h>
#include <PhotoDbFixture.h>
#include <Picture.h>
#include <QBuffer>
#include <QFile>
#include <QLocalServer>
#include <QProcess>
#include <QTest>
#include <QtEndian>
#include <iPodImage.h>
#include <iPodImageFormat.h>
#include <malloc.h>
#include <sys/stat.h>

using namespace PhotoDbFixture;

namespace {

// The current row's value of column `name`, usable inside an expression.
template <class T> T Column(const char* name) {
  return *static_cast<T*>(QTest::qData(name, ::qMetaTypeId<T>()));
}

constexpr std::int32_t kHuge = 0x7FFFFFFF;
const QByteArray kPath = StringMhod(3, Utf16(QStringLiteral(":Thumbs:F3008_1.ithmb")));

// One photo with a 640 x 480 RGB555 rendition.
QByteArray Image(std::uint32_t id = 1) {
  return Mhii(id, {Mhod(2, Mhni(3008, 0, 614400, kPath))});
}
QByteArray Album(std::int32_t id, const QString& title, const QList<QByteArray>& items) {
  return Mhba(id, {StringMhod(1, Utf16(title))}, items);
}
QByteArray Sections(const QByteArray& images, const QByteArray& albums) {
  return Mhfd({Mhsd(1, images), Mhsd(2, albums), Mhsd(3, Mhlf({Mhif(3008, 614400)}))});
}
QByteArray Healthy() {
  return Sections(Mhli({Image()}), Mhla({Album(1, "Library", {Mhia(1)}), Album(2, "Trip", {Mhia(1)})}));
}

// `database` cut where its section `index` (from 0) begins.
QByteArray CutBeforeSection(const QByteArray& database, int index) {
  const auto word = [&](qsizetype at) { return qFromLittleEndian<std::int32_t>(database.constData() + at); };
  qsizetype at = word(4);
  for (int i = 0; i < index; ++i)
    at += word(at + 8);
  return database.left(at);
}

// An album whose header claims `items` items, followed inside it by `filler`.
QByteArray AlbumClaiming(const QString& title, std::int32_t items, const QByteArray& filler) {
  return Record("mhba", 148, Bytes().I32(1).I32(items).I32(2), StringMhod(1, Utf16(title)) + filler);
}

// "VmRSS" or "VmHWM" of this process, in bytes.
std::int64_t Resident(const char* field) {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith(QByteArray(field) + ':'))
      return line.mid(qstrlen(field) + 1).trimmed().split(' ')[0].toLongLong() * 1024;
  return -1;
}

// What the headless exporter said and answered on `device`.
struct ExporterRun {
  bool Finished = false;
  int Status = -1;
  QString Out, Errors;
};
ExporterRun RunExporter(const TestDevice& device) {
  QProcess exporter;
  exporter.start(QStringLiteral(PHOTODB_EXPORT), {device.root, device.dir.filePath(QStringLiteral("out"))});
  ExporterRun run;
  run.Finished = exporter.waitForFinished(120000);
  run.Status = exporter.exitCode();
  run.Out = QString::fromUtf8(exporter.readAllStandardOutput());
  run.Errors = QString::fromUtf8(exporter.readAllStandardError());
  return run;
}

// Starts a measurement of the peak resident size anew from the present one.
bool ResetResidentPeak() {
  QFile refs(QStringLiteral("/proc/self/clear_refs"));
  return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace

class PhotoDbHostileTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;

private slots:
  void init() { _device = std::make_unique<TestDevice>(); }
  void cleanup() { _device.reset(); }

  void hostileDatabases_data();
  void hostileDatabases();
  void hostileThumbnailFiles_data();
  void hostileThumbnailFiles();
  void claimedSizeIsJudgedByTheRenditionItself();
  void sparseDatabaseCostsItsDataOnly();
  void photosTheDatabaseLosesAreTold_data();
  void photosTheDatabaseLosesAreTold();
  void stringLengthsTheRecordCannotHold_data();
  void stringLengthsTheRecordCannotHold();
  void findingsOfOneKindInOneListAreToldOnce_data();
  void findingsOfOneKindInOneListAreToldOnce();
};

void PhotoDbHostileTest::hostileDatabases_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QStringList>("albums"); // title and item count of each album read
  QTest::addColumn<bool>("damaged");
  QTest::addColumn<int>("exported");    // photos the exporter writes
  QTest::addColumn<int>("status");      // its exit status
  QTest::addColumn<QString>("finding"); // in the damage report
  QTest::addColumn<QString>("volume");  // the name of the volume's mount folder
  QTest::addColumn<int>("heapPerByte"); // of the database, at most, for what the read builds

  const auto add = [](const char* name, const QByteArray& bytes, const QStringList& albums, bool damaged,
                      int exported, int status, const QString& finding = {},
                      const QString& volume = QStringLiteral("IPOD"), int heapPerByte = 1) {
    QTest::newRow(name) << bytes << albums << damaged << exported << status << finding << volume
                        << heapPerByte;
  };
  add("healthy", Healthy(), {"Library 1", "Trip 1"}, false, 1, 0);
  add("mount folder with \":\"", Healthy(), {"Library 1", "Trip 1"}, false, 1, 0, {}, "My:Pod");
  add("64 MiB album claiming 2^31-1 items",
      Sections(Mhli({Image()}), Mhla({Album(1, "Library", {Mhia(1)}),
                                      AlbumClaiming("Big", kHuge, QByteArray(64 << 20, '\x01'))})),
      {"Library 1", "Big 1"}, true, 0, 1, R"(expected the identifier "mhia", found "\x01\x01\x01\x01")");
  // A failed record stays in its list once and ends it; the section's total
  // size tells where the next section begins, so the album list is read.
  add("image list of garbage claiming 2^31-1 images",
      Sections(Record("mhli", 92, {}, QByteArray(1 << 20, '\x07'), kHuge),
               Mhla({Album(1, "Library", {Mhia(1)}), Album(2, "Trip", {Mhia(1)})})),
      {"Library 1", "Trip 1"}, true, 0, 1, R"(expected the identifier "mhii")");
  add("title length 2^31-1 before the album's items",
      Sections(Mhli({Image()}),
               Mhla({Album(1, "Library", {Mhia(1)}),
                     Mhba(2, {StringMhod(1, Utf16("Album 1"), 2, 0, 24, std::nullopt, kHuge)}, {Mhia(1)})})),
      {"Library 1", "Album 1 1"}, true, 1, 0, "expected a text of 2147483647 bytes, found 14 bytes left");
  add("rendition child count 2^31-1",
      Sections(Mhli({Mhii(1, {Mhod(2, Mhni(3008, 0, 614400, kPath, 76, kHuge))})}),
               Mhla({Album(1, "Library", {Mhia(1)}), Album(2, "Trip", {Mhia(1)})})),
      {"Library 1", "Trip 1"}, true, 1, 0, "expected 2147483647 mhod records, found room for 3");
  constexpr int kSmallObjects = 350000; // 8 MiB of them: each made in a block, not on the heap alone
  add("350,000 small data objects under one image",
      Sections(Mhli({Mhii(1, {Mhod(2, Mhni(3008, 0, 614400, kPath)), Mhod(1, {}).repeated(kSmallObjects)},
                          152, kSmallObjects + 1)}),
               Mhla({Album(1, "Library", {Mhia(1)}), Album(2, "Trip", {Mhia(1)})})),
      {"Library 1", "Trip 1"}, false, 1, 0, {}, "IPOD", 4);
  add("cut before the album list", CutBeforeSection(Healthy(), 1), {}, true, 0, 1,
      "mhfd at offset 0: expected a total size of");
  add("cut before the file list", CutBeforeSection(Healthy(), 2), {"Library 1", "Trip 1"}, true, 1, 0,
      "mhfd at offset 0: expected a total size of");
  add("image count beyond its section",
      Sections(Mhli({Image()}, 1000), Mhla({Album(1, "Library", {Mhia(1)}), Album(2, "Trip", {Mhia(1)})})),
      {"Library 1", "Trip 1"}, true, 1, 0, "mhli: expected 1000 mhii records, found 1");
  add("album count beyond its section",
      Sections(Mhli({Image()}), Mhla({Album(1, "Library", {Mhia(1)}), Album(2, "Trip", {Mhia(1)})}, kHuge)),
      {"Library 1", "Trip 1"}, true, 1, 0, "mhla: expected 2147483647 mhba records, found 2");
  // The image's total size tells where the next image begins.
  add("data-object count beyond its image",
      Sections(Mhli({Mhii(1, {Mhod(2, Mhni(3008, 0, 614400, kPath))}, 152, kHuge), Image(2)}),
               Mhla({Album(1, "Library", {Mhia(1)}), Album(2, "Trip", {Mhia(1), Mhia(2)})})),
      {"Library 1", "Trip 2"}, true, 2, 0, "mhii: expected 2147483647 mhod records, found 1");
  add("album total size below its header",
      Sections(Mhli({Image()}),
               Mhla({Album(1, "Library", {Mhia(1)}), Record("mhba", 148, Bytes().I32(1).I32(1).I32(2),
                                                            StringMhod(1, Utf16("Trip")) + Mhia(1), 0)})),
      {"Library 1", "Unnamed 0"}, true, 0, 1,
      "expected a total size of at least its header's 148 bytes, found 0");
  add("title length 2^31-1",
      Sections(Mhli({Image()}),
               Mhla({Album(1, "Library", {Mhia(1)}),
                     Mhba(2, {StringMhod(1, Utf16("Trip"), 2, 0, 24, std::nullopt, kHuge)}, {})})),
      {"Library 1", "Trip 0"}, true, 0, 1, "expected a text of 2147483647 bytes, found 8 bytes left");
  const QByteArray healthy = Healthy();
  add("cut inside the album list", healthy.left(healthy.lastIndexOf("mhia") + 10), {"Library 1", "Trip 1"},
      true, 0, 1, "expected a total size of");
  add("root header size 0x7FFFFFF0",
      Bytes().Raw("mhfd").I32(0x7FFFFFF0).I32(0).I32(0).I32(0).I32(3).Raw(healthy.mid(132)).Data(), {}, true,
      0, 1, "mhfd at offset 0: expected a total size of at least its header's 2147483632 bytes");
  add("empty file", {}, {}, true, 0, 1, "expected its identifier, found the end of the data");
}

void PhotoDbHostileTest::hostileDatabases() {
  QFETCH(QByteArray, bytes);
  QFETCH(QStringList, albums);
  QFETCH(bool, damaged);
  QFETCH(QString, volume);
  if (volume != QStringLiteral("IPOD")) {
    _device.reset(); // one stand-in application at a time
    _device = std::make_unique<TestDevice>(volume);
  }
  QVERIFY(WriteDeviceTree(_device->root, bytes,
                          {{QStringLiteral("Thumbs/F3008_1.ithmb"), QByteArray(614400, '\x1f')}}));
  malloc_trim(0);
  const std::int64_t heapBefore = HeapInUse();
  const auto device = _device->Load();
  const std::int64_t heapGrowth = HeapInUse() - heapBefore;
  // Bounded by the file, not by what its counts claim.
  if (!Sanitized())
    QVERIFY2(heapGrowth < Column<int>("heapPerByte") * bytes.size() + (1 << 20),
             qPrintable(QString::number(heapGrowth)));
  QStringList read;
  if (const auto list = device->Photos())
    for (const auto& album : list->Albums())
      read << QStringLiteral("%1 %2").arg(album->Title()).arg(album->ImageCount());
  QCOMPARE(read, albums);
  const auto database = device->PhotoDatabase();
  QVERIFY2(database->Damaged() == damaged, qPrintable(database->DamageReport()));
  QVERIFY2(database->DamageReport().contains(Column<QString>("finding")),
           qPrintable(database->DamageReport()));
  QVERIFY(_device->DevicesFolder().isEmpty());

  // The headless exporter on the same tree says what it did.
  const ExporterRun exporter = RunExporter(*_device);
  QVERIFY(exporter.Finished);
  QVERIFY2(exporter.Out.startsWith(QStringLiteral("photos %1 albums").arg(Column<int>("exported"))),
           qPrintable(exporter.Out + exporter.Errors));
  QCOMPARE(exporter.Status, Column<int>("status"));
  QCOMPARE(exporter.Errors.contains(
               QLatin1String("The photo database on this device is damaged; some photos may be missing.")),
           damaged);
}

// A photo an album holds that the device does not have as the database tells
// it: the headless exporter names it and tells it under its reason as the
// result page does, and fails.
void PhotoDbHostileTest::photosTheDatabaseLosesAreTold_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("reason"); // the line under the count
  QTest::addColumn<QString>(
      "named"); // how the photo is named, after "Skipped photo 2 of album Trip: "; %root the device's folder
  const QString damaged = "1 photo could not be copied: the photo database is damaged.";
  QTest::newRow("album item whose image is missing")
      << Sections(Mhli({Image()}),
                  Mhla({Album(1, "Library", {Mhia(1)}), Album(2, "Trip", {Mhia(1), Mhia(2)})}))
      << damaged << "the photo database holds no image record for it";
  QTest::newRow("image without a rendition")
      << Sections(Mhli({Image(), Mhii(2, {})}),
                  Mhla({Album(1, "Library", {Mhia(1), Mhia(2)}), Album(2, "Trip", {Mhia(1), Mhia(2)})}))
      << damaged << "the photo database holds no rendition of it";
  QTest::newRow("rendition in a file the device does not have")
      << Sections(
             Mhli({Image(),
                   Mhii(2, {Mhod(2, Mhni(3008, 0, 614400, StringMhod(3, Utf16(":Thumbs:F9_1.ithmb"))))})}),
             Mhla({Album(1, "Library", {Mhia(1), Mhia(2)}), Album(2, "Trip", {Mhia(1), Mhia(2)})}))
      << "1 photo could not be copied: its file is missing from the device."
      << "\"%root/Photos/Thumbs/F9_1.ithmb\" is missing from the device";
}

void PhotoDbHostileTest::photosTheDatabaseLosesAreTold() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, reason);
  QFETCH(QString, named);
  QVERIFY(WriteDeviceTree(_device->root, bytes,
                          {{QStringLiteral("Thumbs/F3008_1.ithmb"), QByteArray(614400, '\x1f')}}));
  const ExporterRun exporter = RunExporter(*_device);
  QVERIFY(exporter.Finished);
  QVERIFY2(exporter.Out.startsWith(QStringLiteral("photos 1 albums 1 ")),
           qPrintable(exporter.Out + exporter.Errors));
  const QStringList lines = exporter.Errors.split(QLatin1Char('\n'));
  QVERIFY2(lines.contains(reason), qPrintable(exporter.Errors));
  // A volume's files are named by their paths on the computer.
  QVERIFY2(lines.contains("Skipped photo 2 of album Trip: " + QString(named).replace("%root", _device->root)),
           qPrintable(exporter.Errors));
  QCOMPARE(exporter.Status, 1);
}

// The length field of a string record, whatever sign its writer meant: a
// length the record cannot hold is damage, and the text is what the record holds.
void PhotoDbHostileTest::stringLengthsTheRecordCannotHold_data() {
  AddTextLengthRows(24 + 12);
}

void PhotoDbHostileTest::stringLengthsTheRecordCannotHold() {
  QFETCH(uint, length);
  QFETCH(int, beyondText);
  const QByteArray path = Utf16(QStringLiteral(":Thumbs:F3008_1.ithmb")),
                   title = Utf16(QStringLiteral("Trip"));
  const auto field = [&](const QByteArray& text) {
    return static_cast<std::int32_t>(length ? length : static_cast<uint>(text.size() + beyondText));
  };
  // The thumbnail file's path and an album's title, both with such a length.
  const QByteArray image =
      Mhii(1, {Mhod(2, Mhni(3008, 0, 614400, StringMhod(3, path, 2, 0, 24, {}, field(path))))});
  const QByteArray trip = Mhba(2, {StringMhod(1, title, 2, 0, 24, {}, field(title))}, {Mhia(1)});
  QVERIFY(WriteDeviceTree(_device->root,
                          Sections(Mhli({image}), Mhla({Album(1, "Library", {Mhia(1)}), trip})),
                          {{QStringLiteral("Thumbs/F3008_1.ithmb"), QByteArray(614400, '\x1f')}}));
  const bool damaged = length != 0 || beyondText != 0;
  const auto device = _device->Load();
  QStringList read;
  for (const auto& album : device->Photos()->Albums())
    read << QStringLiteral("%1 %2").arg(album->Title()).arg(album->ImageCount());
  QCOMPARE(read, QStringList({"Library 1", "Trip 1"}));
  const auto database = device->PhotoDatabase();
  QCOMPARE(database->Damage().Count(), damaged ? 2 : 0);
  if (damaged)
    QVERIFY2(
        database->DamageReport().contains(QStringLiteral("expected a text of %1 bytes, found %2 bytes left")
                                              .arg(static_cast<std::uint32_t>(field(path)))
                                              .arg(path.size())),
        qPrintable(database->DamageReport()));
  // The photo is found where its path says, and the user is told of the damage.
  const ExporterRun exporter = RunExporter(*_device);
  QVERIFY(exporter.Finished);
  QVERIFY2(exporter.Out.startsWith(QStringLiteral("photos 1 albums")),
           qPrintable(exporter.Out + exporter.Errors));
  QCOMPARE(exporter.Status, 0);
  QVERIFY2(!exporter.Errors.contains(QLatin1String("could not be copied")), qPrintable(exporter.Errors));
  QCOMPARE(exporter.Errors.contains(PhotoDB::DamageNotice), damaged);
}

// Findings of one kind in one list are put into words once: the first, with
// how many like it followed in its list. Every finding counts.
void PhotoDbHostileTest::findingsOfOneKindInOneListAreToldOnce_data() {
  QTest::addColumn<QList<int>>("damagedTitles"); // in each album after the first
  QTest::addColumn<int>("alike");                // told with the first finding
  QTest::newRow("500 in one album") << QList<int>{500} << 499;
  QTest::newRow("one in each of two albums") << QList<int>{1, 1} << 0;
  QTest::newRow("300 and 200 in two albums") << QList<int>{300, 200} << 299;
}

void PhotoDbHostileTest::findingsOfOneKindInOneListAreToldOnce() {
  QFETCH(QList<int>, damagedTitles);
  QFETCH(int, alike);
  // A title whose length is more than its record holds.
  const QByteArray damaged = StringMhod(1, Utf16(QStringLiteral("Trip")), 2, 0, 24, {}, -1);
  QList<QByteArray> albums{Album(1, "Library", {Mhia(1)})};
  int findings = 0;
  for (int titles : damagedTitles) {
    albums << Record("mhba", 148, Bytes().I32(titles).I32(1).I32(albums.size() + 1),
                     damaged.repeated(titles) + Mhia(1));
    findings += titles;
  }
  const QByteArray file = Sections(Mhli({Image()}), Mhla(albums));
  QVERIFY(WriteDeviceTree(_device->root, file));
  const auto database = _device->Load()->PhotoDatabase();
  const QString first =
      QStringLiteral("mhod at offset %1: expected a text of 4294967295 bytes, found 8 bytes left")
          .arg(file.indexOf(damaged));
  QCOMPARE(database->DamageReport(),
           alike ? first + QStringLiteral("; %1 more like it followed in the same list").arg(alike) : first);
  QCOMPARE(database->Damage().Count(), findings);
  QCOMPARE(database->PhotoAlbumList()->Albums().size(), std::size_t(damagedTitles.size() + 1));
}

namespace {

// What stands under the thumbnail file's name on the device.
enum class Thumb { Pipe, LinkToPipe, Folder, Socket, Sparse, Jpeg };

// A few hundred bytes of JPEG whose frame header claims `width` x `height` pixels.
QByteArray JpegClaiming(quint16 width, quint16 height) {
  QImage tiny(8, 8, QImage::Format_RGB32);
  tiny.fill(Qt::white);
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  tiny.save(&buffer, "JPEG");
  const qsizetype sof = jpeg.indexOf(QByteArray::fromHex("ffc0"));
  const char size[4] = {char(height >> 8), char(height & 0xFF), char(width >> 8), char(width & 0xFF)};
  jpeg.replace(sof + 5, 4, QByteArray(size, 4));
  return jpeg;
}

// Makes `kind` at `path`; false when this file system cannot hold it as asked.
bool MakeThumb(Thumb kind, const QString& path, QLocalServer& socket) {
  QDir().mkpath(QFileInfo(path).path());
  const QByteArray native = QFile::encodeName(path);
  switch (kind) {
  case Thumb::Pipe:
    return ::mkfifo(native.constData(), 0600) == 0;
  case Thumb::LinkToPipe:
    return ::mkfifo(QFile::encodeName(path + ".pipe").constData(), 0600) == 0 &&
           QFile::link(QFileInfo(path).fileName() + ".pipe", path);
  case Thumb::Folder:
    return QDir().mkpath(path);
  case Thumb::Socket:
    return socket.listen(path);
  case Thumb::Jpeg: {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(JpegClaiming(65296, 253)) > 0;
  }
  case Thumb::Sparse: {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !file.resize(std::int64_t{4} << 30) ||
        file.write(QByteArray(614400, '\x1f')) != 614400)
      return false;
    file.close();
    struct stat st {};
    return ::stat(native.constData(), &st) == 0 && st.st_blocks * 512 < (8 << 20);
  }
  }
  return false;
}

} // namespace

void PhotoDbHostileTest::hostileThumbnailFiles_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<std::uint32_t>("formatId");
  QTest::addColumn<std::uint32_t>("offset");
  QTest::addColumn<QString>("failure");   // in the exception, or in the decoder's reason; empty: a picture
  QTest::addColumn<qint64>("copyLength"); // of the local copy
  QTest::newRow("named pipe") << int(Thumb::Pipe) << 3008u << 0u << "is a named pipe" << qint64(-1);
  QTest::newRow("link to a named pipe")
      << int(Thumb::LinkToPipe) << 3008u << 0u << "is a symbolic link" << qint64(-1);
  QTest::newRow("folder") << int(Thumb::Folder) << 3008u << 0u << "is a folder" << qint64(-1);
  QTest::newRow("socket") << int(Thumb::Socket) << 3008u << 0u << "is a socket" << qint64(-1);
  QTest::newRow("sparse 4 GiB, renditions at its start")
      << int(Thumb::Sparse) << 3008u << 0u << QString() << qint64(614400);
  QTest::newRow("sparse 4 GiB, a rendition at its end")
      << int(Thumb::Sparse) << 3008u << ((4u << 30) - 614400u) << QString() << (qint64(4) << 30);
  QTest::newRow("JPEG claiming 65296 x 253") << int(Thumb::Jpeg) << 1u << 0u << "claims" << qint64(-1);
}

void PhotoDbHostileTest::hostileThumbnailFiles() {
  QFETCH(int, kind);
  QFETCH(std::uint32_t, formatId);
  QFETCH(std::uint32_t, offset);
  QFETCH(QString, failure);
  QFETCH(qint64, copyLength);
  const std::uint32_t size = kind == int(Thumb::Jpeg) ? 0x10000u : 614400u;
  const QByteArray path = StringMhod(3, Utf16(QStringLiteral(":Thumbs:T.ithmb")));
  QVERIFY(WriteDeviceTree(_device->root,
                          Sections(Mhli({Mhii(1, {Mhod(2, Mhni(formatId, offset, size, path))})}),
                                   Mhla({Album(1, "Library", {Mhia(1)}), Album(2, "Trip", {Mhia(1)})}))));
  QLocalServer socket;
  if (!MakeThumb(Thumb(kind), _device->root + QStringLiteral("/Photos/Thumbs/T.ithmb"), socket))
    QSKIP("this file system cannot hold that kind of file");
  const auto device = _device->Load();
  const auto format = device->Photos()->Albums()[1]->Images()[0]->LargestFormat();
  QString raised;
  std::shared_ptr<Picture> picture;
  try {
    picture = format->PictureFromFile();
  } catch (const IOException& e) {
    raised = e.Message;
  }
  if (copyLength < 0) {
    QVERIFY(!picture);
  } else {
    QVERIFY2(picture, qPrintable(raised));
    const FolderItem copy = format->LocalCopy();
    QCOMPARE(copy.Length(), copyLength);
    struct stat st {};
    QCOMPARE(::stat(QFile::encodeName(copy.NativePath()).constData(), &st), 0);
    QVERIFY2(st.st_blocks * 512 < (8 << 20),
             qPrintable(QString::number(st.st_blocks * 512))); // holes stay holes
  }
  if (!raised.isEmpty()) QVERIFY2(raised.contains(failure), qPrintable(raised));
  // Asked again, a refused file is refused again without another try.
  if (!raised.isEmpty()) QVERIFY_THROWS_EXCEPTION(IOException, format->Data());

  const ExporterRun exporter = RunExporter(*_device);
  QVERIFY(exporter.Finished);
  QCOMPARE(exporter.Status, failure.isEmpty() ? 0 : 1);
  if (!failure.isEmpty()) QVERIFY2(exporter.Errors.contains(failure), qPrintable(exporter.Errors));
}

// A JPEG whose header claims 4096 x 4000 pixels (within the bound on its own)
// in a 4 KiB rendition: judged by those 4 KiB, not by the megabytes of other
// renditions that follow it in the same thumbnail file, it is refused before
// it is decoded.
void PhotoDbHostileTest::claimedSizeIsJudgedByTheRenditionItself() {
  constexpr std::uint32_t kSlot = 4096, kOthers = 4u << 20;
  const QByteArray path = StringMhod(3, Utf16(QStringLiteral(":Thumbs:F1_1.ithmb")));
  const QByteArray images =
      Mhli({Mhii(1, {Mhod(2, Mhni(1, 0, kSlot, path))}), Mhii(2, {Mhod(2, Mhni(1, kSlot, kOthers, path))})});
  const QByteArray thumbs = JpegClaiming(4096, 4000).leftJustified(kSlot, '\0') + QByteArray(kOthers, '\x1f');
  QVERIFY(WriteDeviceTree(
      _device->root,
      Sections(images, Mhla({Album(1, "Library", {Mhia(1), Mhia(2)}), Album(2, "Trip", {Mhia(1)})})),
      {{QStringLiteral("Thumbs/F1_1.ithmb"), thumbs}}));
  const auto device = _device->Load();
  const auto format = device->Photos()->Albums()[1]->Images()[0]->LargestFormat();
  QVERIFY(!format->PictureFromFile());
  QCOMPARE(format->LocalCopy().Length(), qint64(thumbs.size()));
}

// A database file that claims 1.5 GiB, nearly all of it one hole: it is read in
// the memory its data takes, not what its length claims.
void PhotoDbHostileTest::sparseDatabaseCostsItsDataOnly() {
  if (Sanitized()) QSKIP("The sanitizers' own memory hides what the read costs.");
  const QByteArray healthy = Healthy();
  QVERIFY(WriteDeviceTree(_device->root, healthy));
  const QString path = _device->root + QStringLiteral("/Photos/Photo Database");
  QVERIFY(QFile::resize(path, std::int64_t{3} << 29));
  struct stat st {};
  QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
  if (st.st_blocks * 512 > (1 << 20)) QSKIP("the test folder's file system does not keep holes");
  if (!ResetResidentPeak()) QSKIP("the peak resident size cannot be measured here");
  const std::int64_t before = Resident("VmRSS");
  const auto device = _device->Load();
  const std::int64_t growth = Resident("VmHWM") - before;
  QVERIFY2(growth < (64 << 20), qPrintable(QString::number(growth)));
  QCOMPARE(device->Photos()->Albums().size(), std::size_t(2));
  QVERIFY(!device->PhotoDatabase()->Damaged());
  QVERIFY(_device->DevicesFolder().isEmpty());
}

QTEST_GUILESS_MAIN(PhotoDbHostileTest)
#include "PhotoDbHostileTest.moc"
