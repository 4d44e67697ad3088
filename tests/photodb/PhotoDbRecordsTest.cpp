// The records read one by one from bytes: format table, header rule, strings,
// images and their renditions, albums.
#include "TestDevice.h"

#include <ArtworkHelper.h>
#include <ArtworkStringMHOD.h>
#include <BinaryStream.h>
#include <DatabaseStream.h>
#include <ImageAlbum.h>
#include <ImageAlbumItem.h>
#include <ImageList.h>
#include <MHODType2.h>
#include <PhotoDbFixture.h>
#include <QTest>
#include <SupportedArtworkFormat.h>
#include <UnknownMHOD.h>
#include <iPodImage.h>
#include <iPodImageFormat.h>

namespace {
// The current row's value of column `name`, usable inside an expression.
template <class T> T Column(const char* name) {
  // QTest::qData finds the current row's cell by column name and type id. The cast and copy hold
  // only when T is exactly the type the column was added with, e.g. qint64 for "stopsAt" and not
  // int.
  return *static_cast<T*>(QTest::qData(name, ::qMetaTypeId<T>()));
}
} // namespace

using namespace PhotoDbFixture;
using PF = GlobalEnums::PixelFormat;

namespace {
// Reads `record` from `bytes` (little-endian) and returns where the stream stopped.
// Reads `record` from `bytes` as the database read does and returns where the
// stream stopped; `damage`, when given, receives the first damage noted.
template <class R> std::int64_t ReadFrom(R& record, const QByteArray& bytes, QString* damage = nullptr) {
  DatabaseStream stream(bytes);
  // The position is read after Read returns, so the result is how far the record took the stream
  // from its start. An exact 40-byte string record followed by filler yields 40. A failed header
  // check yields 8, the identifier and size words.
  record.Read(nullptr, stream);
  // First() is the first finding in the order noted. It is empty when the record read without
  // damage, which is what the "damage" column expects for healthy rows.
  if (damage) *damage = stream.Damage.First();
  return stream.Position();
}

// This is appended after the record under test, so the stream does not end where the record ends.
// A stopped position equal to the record's own size then shows the reader kept to the record's
// bounds instead of consuming these bytes.
QByteArray Filler() {
  return QByteArray(64, '\x55');
}
} // namespace

// Reads single database records from hand-built bytes and checks the values taken, where the
// stream stopped, the header bytes kept unread, and what is logged or noted as damage.
class PhotoDbRecordsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;

private slots:
  // QtTest calls init before every test function and every data row. Each row therefore gets its
  // own TestDevice, whose app log headerCheck counts from zero.
  void init() { _device = std::make_unique<TestDevice>(); }
  void cleanup() { _device.reset(); }

  void formatTable_data();
  void formatTable();
  void formatTableCountsAndVerifiedSet();
  void formatIdNotInTableKeepsValues_data();
  void formatIdNotInTableKeepsValues();
  void supportedArtworkFormat();

  void headerCheck_data();
  void headerCheck();
  void onlyFirstHeaderFailureIsReported();

  void stringObject_data();
  void stringObject();

  void imageSortsDataObjectsByType();
  void imageListsEveryDataObjectInFileOrder_data();
  void imageListsEveryDataObjectInFileOrder();
  void largestAndSmallestFormat_data();
  void largestAndSmallestFormat();
  void imageFailedCheckKeepsIdZero();

  void formatRecord_data();
  void formatRecord();

  void albumTitle_data();
  void albumTitle();
  void albumItemsResolveAgainstImages();
  void getArtByIdComparesAll32Bits();
};

void PhotoDbRecordsTest::formatTable_data() {
  QTest::addColumn<uint>("id");
  QTest::addColumn<uint>("width");
  QTest::addColumn<uint>("height");
  QTest::addColumn<int>("pixelFormat");
  QTest::addColumn<bool>("verified");
  // Each entry is one known format id with its width, height, pixel format as the enum's integer
  // value, and whether the lookup marks it verified.
  const struct {
    uint id, w, h;
    int pf;
    bool v;
  } rows[] = {
      {1, 2000, 2000, 0, true},    {1009, 42, 30, 1, false},   {1013, 220, 176, 1, false},
      {1015, 130, 88, 1, false},   {1016, 140, 140, 1, false}, {1017, 56, 56, 1, false},
      {1019, 720, 480, 3, true},   {1023, 176, 132, 1, false}, {1024, 320, 240, 1, false},
      {1027, 100, 100, 1, false},  {1028, 100, 100, 1, false}, {1029, 200, 200, 1, false},
      {1031, 42, 42, 1, false},    {1032, 42, 37, 1, false},   {1036, 50, 41, 1, false},
      {1055, 128, 128, 1, false},  {1056, 80, 80, 1, false},   {1060, 320, 320, 1, false},
      {1061, 56, 55, 1, false},    {1062, 56, 56, 1, false},   {1066, 64, 64, 1, false},
      {1067, 720, 480, 4, false},  {1068, 128, 128, 1, false}, {1071, 240, 240, 1, false},
      {1073, 50, 50, 1, false},    {1074, 50, 50, 1, false},   {1078, 80, 80, 1, false},
      {1079, 80, 80, 1, false},    {1081, 640, 480, 1, false}, {1084, 240, 240, 1, false},
      {1087, 384, 384, 1, false},  {3001, 256, 256, 2, false}, {3002, 128, 128, 2, false},
      {3003, 64, 64, 2, false},    {3004, 56, 55, 2, false},   {3005, 320, 320, 2, false},
      {3006, 55, 55, 2, false},    {3007, 88, 88, 2, false},   {3008, 640, 480, 2, true},
      {3009, 160, 120, 2, false},  {3011, 80, 79, 2, false},   {3111, 160, 120, 2, false},
      {4005, 1000, 1000, 0, true},
  };
  // Rows are named by their decimal id, so a failing row reads as, for example, "3008".
  for (const auto& r : rows)
    QTest::addRow("%u", r.id) << r.id << r.w << r.h << r.pf << r.v;
}

void PhotoDbRecordsTest::formatTable() {
  QFETCH(uint, id);
  QFETCH(uint, width);
  QFETCH(uint, height);
  QFETCH(int, pixelFormat);
  QFETCH(bool, verified);
  std::uint32_t w = 1, h = 1;
  PF pf = PF::YUV420Planar;
  // The verified flag starts at the opposite of the expected value, so the comparison fails unless
  // the lookup actually assigns it.
  bool isVerified = !verified; // the lookup must set it either way
  ArtworkHelper::GetArtworkDimensions(id, w, h, pf, isVerified);
  QCOMPARE(w, width);
  QCOMPARE(h, height);
  QCOMPARE(static_cast<int>(pf), pixelFormat);
  QCOMPARE(isVerified, verified);
}

void PhotoDbRecordsTest::formatTableCountsAndVerifiedSet() {
  QMap<int, int> perFormat;
  QList<uint> verifiedIds;
  // This scans ids 0 to 70000. Ids the table lacks leave pf at the sentinel -1, as
  // formatIdNotInTableKeepsValues shows, so only table entries are counted.
  for (uint id = 0; id <= 70000; ++id) {
    std::uint32_t w = 0, h = 0;
    PF pf = PF(-1);
    bool verified = false;
    ArtworkHelper::GetArtworkDimensions(id, w, h, pf, verified);
    if (pf == PF(-1)) continue;
    ++perFormat[static_cast<int>(pf)];
    if (verified) verifiedIds << id;
  }
  // The counts add to 43, one per row of formatTable_data: 2 of format 0, 28 of format 1, 11 of
  // format 2, and one each of formats 3 and 4.
  const QMap<int, int> expected{{0, 2}, {1, 28}, {2, 11}, {3, 1}, {4, 1}};
  QCOMPARE(perFormat, expected);
  // The verified ids come out in ascending order because the scan walks ids upward. They match the
  // four rows whose verified column is true.
  QCOMPARE(verifiedIds, (QList<uint>{1, 1019, 3008, 4005}));
}

void PhotoDbRecordsTest::formatIdNotInTableKeepsValues_data() {
  QTest::addColumn<uint>("id");
  // The id 3010 lies between the table's 3009 and 3011, so it is missed without touching either
  // edge.
  QTest::newRow("between ids") << 3010u;
  QTest::newRow("zero") << 0u;
  QTest::newRow("all bits") << 0xFFFFFFFFu;
}

void PhotoDbRecordsTest::formatIdNotInTableKeepsValues() {
  QFETCH(uint, id);
  std::uint32_t w = 7, h = 8;
  PF pf = PF::YUV422Interlaced;
  bool verified = true;
  ArtworkHelper::GetArtworkDimensions(id, w, h, pf, verified);
  // For an id not in the table, width, height and pixel format keep whatever the caller passed in.
  // Only the verified flag is written, and it is set to false.
  QCOMPARE(w, 7u);
  QCOMPARE(h, 8u);
  QCOMPARE(pf, PF::YUV422Interlaced);
  QVERIFY(!verified);
}

void PhotoDbRecordsTest::supportedArtworkFormat() {
  // A table id overrides the pixel format passed in. Id 3008 yields the table's 640 x 480 in
  // RGB555 even though ImageFileData was given.
  const SupportedArtworkFormat fromTable(3008, PF::ImageFileData);
  QCOMPARE(fromTable.Width(), 640u);
  QCOMPARE(fromTable.Height(), 480u);
  QCOMPARE(fromTable._pixelFormat, PF::RGB555);
  // Id 5 is not in the table, so the size is 0 x 0 and the given pixel format stays.
  const SupportedArtworkFormat unknown(5, PF::ImageFileData, 4096u);
  QCOMPARE(unknown.Width(), 0u);
  QCOMPARE(unknown.Height(), 0u);
  QCOMPARE(unknown._pixelFormat, PF::ImageFileData);
  // With an explicit width and height, an id outside the table takes those values.
  const SupportedArtworkFormat given(5, PF::ImageFileData, 10u, 20u);
  QCOMPARE(given.Width(), 10u);
  QCOMPARE(given.Height(), 20u);
}

void PhotoDbRecordsTest::headerCheck_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("passes");
  QTest::addColumn<QString>("subject");
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("stopsAt");
  QTest::addColumn<int>("tail");
  // Mhia's second argument is the header size. A 40-byte header is read to 40, and the 20 bytes
  // past the 20 the reader interprets are kept as the unused header.
  QTest::newRow("exact size") << Mhia(7, 20) << true << QString() << QString() << qint64(20) << 0;
  QTest::newRow("longer header") << Mhia(7, 40) << true << QString() << QString() << qint64(40) << 20;
  // A header size below 20, whether 19 or negative, fails the check. The log text names the
  // required 20, and the stream stops at 8, after the identifier and size words.
  QTest::newRow("one byte short") << Mhia(7, 19) << false << "ValidateHeaderSizeFail"
                                  << "20" << qint64(8) << 0;
  QTest::newRow("negative size") << Mhia(7, -5) << false << "ValidateHeaderSizeFail"
                                 << "20" << qint64(8) << 0;
  // Size 10 would also fail the size check, yet the subject must be the identifier failure, so the
  // identifier is checked first.
  QByteArray wrongId = Mhia(7, 10);
  wrongId[3] = 'X'; // a wrong identifier is reported as such, not for its size
  QTest::newRow("identifier") << wrongId << false << "ValidateHeaderIdentifierFail"
                              << "mhia" << qint64(8) << 0;
}

void PhotoDbRecordsTest::headerCheck() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, passes);
  ImageAlbumItem item;
  QCOMPARE(ReadFrom(item, bytes + Filler()), Column<qint64>("stopsAt"));
  // A record whose header check fails keeps image id 0 instead of reading the 7 that follows.
  QCOMPARE(item.ImageId, passes ? 7u : 0u);
  QCOMPARE(int(item.UnusedHeader().size()), Column<int>("tail"));
  // This flag is process-wide for the run. Its value here relies on init having built a fresh
  // TestDevice for the row.
  QCOMPARE(BaseDatabaseElement::HeaderCheckFailedThisRun(), !passes);
  QCOMPARE(_device->app->Logged.size(), passes ? 0 : 1);
  if (!passes) {
    QCOMPARE(_device->app->Logged[0].Subject, Column<QString>("subject"));
    QCOMPARE(_device->app->Logged[0].Text, Column<QString>("text"));
  }
}

void PhotoDbRecordsTest::onlyFirstHeaderFailureIsReported() {
  ImageAlbumItem a, b;
  iPodImage c;
  // Three records fail in turn: a header size of 12, an identifier "nope", and an mhia record read
  // as an image.
  ReadFrom(a, Mhia(1, 12));
  ReadFrom(b, QByteArray("nope") + Filler());
  ReadFrom(c, Mhia(1, 20));
  // Only the first of the three failures is logged, so later ones leave the log at one entry under
  // the size failure's subject.
  QCOMPARE(_device->app->Logged.size(), 1);
  QCOMPARE(_device->app->Logged[0].Subject, QStringLiteral("ValidateHeaderSizeFail"));
}

void PhotoDbRecordsTest::stringObject_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::addColumn<qint64>("endsAt");
  QTest::addColumn<int>("actualPadding");
  QTest::addColumn<int>("sectionSize");
  QTest::addColumn<QString>("damage"); // the first finding; empty for none
  // "ab" in UTF-16LE is 4 bytes. The text starts 36 bytes into a string record (24 header bytes
  // plus 12 more), so the exact record ends at 40.
  const QByteArray ab("a\0b\0", 4);
  QTest::newRow("exact") << StringMhod(1, ab) << "ab" << qint64(40) << 0 << 40 << "";
  // Padding of 4 moves the end from 40 to 44 and is reported back as the actual padding.
  QTest::newRow("padding forward") << StringMhod(1, ab, 2, 4) << "ab" << qint64(44) << 4 << 44 << "";
  // The text ends with its record, whatever its length says.
  QTest::newRow("length past its record")
      << StringMhod(1, ab + QByteArray(4, 'z'), 2, 0, 24, 40, 8) << "ab" << qint64(40) << 0 << 40
      << "mhod at offset 0: expected a text of 8 bytes, found 4 bytes left";
  // A length of 2^31-1 is reported as damage and not allocated. The text read is the 4 bytes
  // between offset 36 and the record's total size of 40.
  QTest::newRow("length 2^31-1")
      << StringMhod(1, ab, 2, 0, 24, 40, 0x7FFFFFFF) << "ab" << qint64(40) << 0 << 40
      << "mhod at offset 0: expected a text of 2147483647 bytes, found 4 bytes left";
  // A 28-byte header keeps the text after the 4 extra header bytes, so the record ends at 44
  // instead of 40.
  QTest::newRow("header tail") << StringMhod(1, ab, 2, 0, 28) << "ab" << qint64(44) << 0 << 44 << "";
  QTest::newRow("plain bytes") << StringMhod(1, "abcd", 1) << "abcd" << qint64(40) << 0 << 40 << "";
  // "café" in UTF-8 is 5 bytes, hence 36 + 5 = 41. The Latin-1 row stores é in one byte and ends
  // at 40.
  QTest::newRow("utf-8") << StringMhod(1, "caf\xc3\xa9", 1) << QStringLiteral("caf\u00e9") << qint64(41) << 0
                         << 41 << "";
  QTest::newRow("latin-1 fallback") << StringMhod(1, "caf\xe9", 0) << QStringLiteral("caf\u00e9")
                                    << qint64(40) << 0 << 40 << "";
  // The five UTF-16 characters take 10 bytes: 36 + 10 = 46.
  QTest::newRow("utf-16 five characters")
      << StringMhod(1, Utf16("hello")) << "hello" << qint64(46) << 0 << 46 << "";
  QByteArray wrongId = StringMhod(1, ab);
  wrongId[0] = 'x';
  // With a wrong identifier the reader stops at 8 and reads no text. The section size still
  // reports 36, as in the total-size-zero row.
  QTest::newRow("identifier") << wrongId << "" << qint64(8) << 0 << 36
                              << R"(mhod at offset 0: expected the identifier "mhod", found "xhod")";
  // A total size of 0 must not send the reader back into the same record: it
  // ends with its header, before its text.
  QTest::newRow("total size zero")
      << StringMhod(1, ab, 2, 0, 24, 0) << "" << qint64(24) << 0 << 36
      << "mhod at offset 0: expected a total size of at least its header's 24 bytes, found 0";
}

void PhotoDbRecordsTest::stringObject() {
  QFETCH(QByteArray, bytes);
  ArtworkStringMHOD text;
  QString damage;
  QCOMPARE(ReadFrom(text, bytes + Filler(), &damage), Column<qint64>("endsAt"));
  QCOMPARE(damage, Column<QString>("damage"));
  QCOMPARE(text.Data(), Column<QString>("text"));
  QCOMPARE(text.ActualPadding(), Column<int>("actualPadding"));
  QCOMPARE(text.GetSectionSize(), Column<int>("sectionSize"));
}

void PhotoDbRecordsTest::imageSortsDataObjectsByType() {
  // The last argument sets an 80-byte header. The record keeps 16 of those bytes unread, so it
  // interprets the first 64.
  const QByteArray image = Mhii(
      42, {Mhod(1, "raw1"), Mhod(2, Mhni(1019, 0, 10)), Mhod(5, Mhni(3008, 0, 10)), Mhod(6, "raw-six")}, 80);
  iPodImage record;
  QCOMPARE(ReadFrom(record, image + Filler()), qint64(image.size()));
  QCOMPARE(record.Id(), 42u);
  QCOMPARE(int(record.UnusedHeader().size()), 16);
  // Only the type 2 and type 5 objects, which carry an mhni payload, become format elements. Types
  // 1 and 6 stay only in the full list.
  QCOMPARE(int(record.FormatElements().size()), 2);
  QCOMPARE(int(record.AllElements().size()), 4);
  QCOMPARE(record.FormatElements()[1]->Type(), 5);
  // Type 6 is read as an UnknownMHOD that keeps its payload bytes as they were.
  const auto unknown = std::dynamic_pointer_cast<UnknownMHOD>(record.AllElements()[3]);
  QVERIFY(unknown);
  QCOMPARE(unknown->ByteData(), QByteArray("raw-six"));
  QCOMPARE(int(record.AllFormats().size()), 2);
  // Two calls must give equal lists, so AllFormats does not build differing results on repeated
  // calls.
  QVERIFY(record.AllFormats() == record.AllFormats());
}

void PhotoDbRecordsTest::imageListsEveryDataObjectInFileOrder_data() {
  QTest::addColumn<QList<int>>("types"); // of the data objects, in file order
  QTest::newRow("renditions only") << QList<int>{2, 3, 4};
  QTest::newRow("others between renditions") << QList<int>{1, 2, 6, 5};
  QTest::newRow("a rendition before the others") << QList<int>{3, 7, 0};
  QTest::newRow("no rendition") << QList<int>{1, 6};
  // Alike objects in a row are one object, listed as often as it stands.
  QTest::newRow("alike others in a row") << QList<int>{3, 7, 7, 7, 2, 7};
  QTest::newRow("no data object") << QList<int>{};
}

// Every data object in file order, each rendition the very object of the
// rendition list, however renditions and other data objects mix.
void PhotoDbRecordsTest::imageListsEveryDataObjectInFileOrder() {
  QFETCH(QList<int>, types);
  QList<QByteArray> objects;
  QList<int> renditions;
  for (int type : types) {
    // Types 2 to 5 inclusive get an mhni payload and are expected among the renditions. Every
    // other type gets three raw bytes.
    const bool rendition = type > 1 && type < 6;
    objects << Mhod(type, rendition ? Mhni(3008, 0, 10) : QByteArray("raw"));
    if (rendition) renditions << type;
  }
  iPodImage record;
  const QByteArray image = Mhii(42, objects);
  QCOMPARE(ReadFrom(record, image + Filler()), qint64(image.size()));
  QList<int> all, formats;
  std::size_t next = 0;
  for (const auto& object : record.AllElements()) {
    all << object->Type();
    if (const auto rendition = std::dynamic_pointer_cast<MHODType2>(object)) {
      QVERIFY(next < record.FormatElements().size());
      // This compares pointers, not values: each rendition found while walking AllElements must be
      // the very next object in FormatElements.
      QVERIFY(record.FormatElements()[next++] == rendition);
    }
  }
  for (const auto& format : record.FormatElements())
    formats << format->Type();
  QCOMPARE(all, types);
  QCOMPARE(formats, renditions);
  // Every format element was matched during the walk, so FormatElements holds nothing beyond the
  // renditions of AllElements.
  QCOMPARE(next, record.FormatElements().size());
}

void PhotoDbRecordsTest::largestAndSmallestFormat_data() {
  QTest::addColumn<QList<uint>>("ids");
  QTest::addColumn<int>("largest");
  QTest::addColumn<int>("smallest");
  // The sizes come from the table: 3008 is 640 x 480, 1019 is 720 x 480 and 1027 is 100 x 100.
  // That gives largest index 1 and smallest index 2.
  QTest::newRow("720x480 wins") << QList<uint>{3008, 1019, 1027} << 1 << 2;
  // 3009 and 3111 are both 160 x 120, and 1019 and 1067 are both 720 x 480. Ties go to the earlier
  // format: largest index 2, smallest index 0.
  QTest::newRow("equal sums: first") << QList<uint>{3009, 3111, 1019, 1067} << 2 << 0;
  // Ids outside the table count as 0 x 0, so with all sizes tied both queries return the first
  // format.
  QTest::newRow("unknown ids count 0x0") << QList<uint>{1234, 5678} << 0 << 0;
  QTest::newRow("one format") << QList<uint>{3004} << 0 << 0;
  QTest::newRow("none") << QList<uint>{} << -1 << -1;
}

void PhotoDbRecordsTest::largestAndSmallestFormat() {
  QFETCH(QList<uint>, ids);
  QList<QByteArray> objects;
  for (uint id : ids)
    objects << Mhod(2, Mhni(id, 0, 0));
  iPodImage image;
  ReadFrom(image, Mhii(1, objects));
  const auto formats = image.AllFormats();
  const auto indexOf = [&](const std::shared_ptr<iPodImageFormat>& f) {
    // This maps a returned pointer to its position in AllFormats, or to -1 when no format is
    // returned, as in the "none" row.
    return f ? int(std::find(formats.begin(), formats.end(), f) - formats.begin()) : -1;
  };
  QCOMPARE(indexOf(image.LargestFormat()), Column<int>("largest"));
  QCOMPARE(indexOf(image.SmallestFormat()), Column<int>("smallest"));
}

void PhotoDbRecordsTest::imageFailedCheckKeepsIdZero() {
  ImageList list;
  QByteArray broken = Mhii(9, {Mhod(2, Mhni(1019, 0, 0))});
  // Overwriting the first identifier byte makes the second image fail its header check.
  broken[0] = 'X';
  ReadFrom(list, Mhli({Mhii(5, {}), broken}, 2));
  // The failed image still takes its place in the list, with id 0 and no format.
  QCOMPARE(int(list.Images().size()), 2);
  QCOMPARE(list.Images()[1]->Id(), 0u);
  QVERIFY(!list.Images()[1]->LargestFormat());
}

void PhotoDbRecordsTest::formatRecord_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("passes");
  QTest::addColumn<QString>("filePath");
  QTest::addColumn<QString>("fileName");
  QTest::addColumn<qint64>("endsAt");
  QTest::addColumn<int>("tail");
  const QByteArray path = StringMhod(3, Utf16(":F1_A:x.ithmb"));
  // The leading colon of ":F1_A:x.ithmb" is dropped for the file path, and the file name is the
  // part after the last colon. A 76-byte header leaves 32 unused bytes, so 44 are interpreted.
  QTest::newRow("path child") << Mhni(1019, 0, 0, path) << true << "F1_A:x.ithmb"
                              << "x.ithmb" << qint64(76 + path.size()) << 32;
  // Without a path child, the name is built from the format id, here F1019_1.ithmb.
  QTest::newRow("no child") << Mhni(1019, 0, 0) << true << "F1019_1.ithmb"
                            << "F1019_1.ithmb" << qint64(76) << 32;
  // The header claims 3 children but only one follows. Reading stops after that one, at 76 plus
  // the path's size.
  QTest::newRow("count 3 reads one") << Mhni(1019, 0, 0, path, 76, 3) << true << "F1_A:x.ithmb"
                                     << "x.ithmb" << qint64(76 + path.size()) << 32;
  QTest::newRow("header 44") << Mhni(3008, 0, 0, {}, 44) << true << "F3008_1.ithmb"
                             << "F3008_1.ithmb" << qint64(44) << 0;
  // A 43-byte header fails the check. The stream stops at 8, and the format id stays 0, which
  // gives the built name F0_1.ithmb.
  QTest::newRow("header 43") << Mhni(3008, 0, 0, {}, 43) << false << "F0_1.ithmb"
                             << "F0_1.ithmb" << qint64(8) << 0;
}

void PhotoDbRecordsTest::formatRecord() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, passes);
  iPodImageFormat format(false);
  QCOMPARE(ReadFrom(format, bytes + Filler()), Column<qint64>("endsAt"));
  QCOMPARE(format.FilePath(), Column<QString>("filePath"));
  QCOMPARE(format.FileName(), Column<QString>("fileName"));
  QCOMPARE(int(format.UnusedHeader().size()), Column<int>("tail"));
  if (passes && format.FormatId() == 1019) {
    // The table's size, never the record's own width and height fields.
    QCOMPARE(format.Width(), 720u);
    QCOMPARE(format.Height(), 480u);
    QCOMPARE(format.PixelFormat(), PF::YUV422Interlaced);
    QVERIFY(format.Verified);
  }
  if (!passes) {
    // A record that failed its check has width 0 and counts as full resolution.
    QCOMPARE(format.Width(), 0u);
    QVERIFY(format.IsFullResolution());
  }
}

void PhotoDbRecordsTest::albumTitle_data() {
  QTest::addColumn<QList<QByteArray>>("strings");
  QTest::addColumn<QString>("title");
  QTest::newRow("named") << QList<QByteArray>{StringMhod(1, Utf16("Trip"))} << "Trip";
  QTest::newRow("no type 1") << QList<QByteArray>{StringMhod(2, Utf16("Other"))} << "Unnamed";
  QTest::newRow("empty type 1") << QList<QByteArray>{StringMhod(1, {})} << "Unnamed";
  // The title is the first type-1 string; strings of other types are passed over.
  QTest::newRow("first type 1 wins") << QList<QByteArray>{StringMhod(2, Utf16("x")),
                                                          StringMhod(1, Utf16("A")),
                                                          StringMhod(1, Utf16("B"))}
                                     << "A";
  // An empty first type-1 string gives "Unnamed" even though a later type-1 string holds "B".
  QTest::newRow("empty first type 1")
      << QList<QByteArray>{StringMhod(1, {}), StringMhod(1, Utf16("B"))} << "Unnamed";
  QTest::newRow("no strings") << QList<QByteArray>{} << "Unnamed";
}

void PhotoDbRecordsTest::albumTitle() {
  QFETCH(QList<QByteArray>, strings);
  ImageAlbum album;
  // The album header is 152 bytes, of which 128 are kept unused, so the reader interprets the
  // first 24.
  const QByteArray bytes = Mhba(3, strings, {Mhia(1)}, 152);
  QCOMPARE(ReadFrom(album, bytes + Filler()), qint64(bytes.size()));
  QCOMPARE(int(album.UnusedHeader().size()), 128);
  QCOMPARE(album.Title(), Column<QString>("title"));
  QCOMPARE(album.ImageCount(), 1);
}

void PhotoDbRecordsTest::albumItemsResolveAgainstImages() {
  ImageList images;
  ReadFrom(images, Mhli({Mhii(10, {}), Mhii(11, {}), Mhii(10, {})}));
  ImageAlbum album;
  // The album has four items, one of them id 99, which has no image.
  ReadFrom(album, Mhba(1, {}, {Mhia(11), Mhia(99), Mhia(10), Mhia(11)}));
  album.ResolveImages(images);
  // ImageCount counts album items, 4, while Images holds only the 3 that resolved. The id-99 item
  // is dropped.
  QCOMPARE(album.ImageCount(), 4);
  const auto resolved = album.Images();
  QCOMPARE(int(resolved.size()), 3);
  QCOMPARE(resolved[0], images.Images()[1]);
  QCOMPARE(resolved[1], images.Images()[0]); // the earlier of two images with id 10
  // Both items with id 11 resolve to the same image object.
  QCOMPARE(resolved[2], resolved[0]);
}

void PhotoDbRecordsTest::getArtByIdComparesAll32Bits() {
  ImageList images;
  ReadFrom(images, Mhli({Mhii(0x7FFFFFFF, {}), Mhii(0xFFFFFFFF, {})}));
  // Ids 0x7FFFFFFF and 0xFFFFFFFF are told apart, so the lookup does not compare a truncated or
  // sign-reduced id.
  QCOMPARE(images.GetArtByID(0xFFFFFFFF), images.Images()[1]);
  // An id that no image has gives a null pointer.
  QVERIFY(!images.GetArtByID(0xFFFFFFFE));
}

// QTEST_GUILESS_MAIN runs the test slots under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(PhotoDbRecordsTest)
#include "PhotoDbRecordsTest.moc"
