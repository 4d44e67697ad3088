// The data objects of the music database, read one by one through the factory,
// and the value types of a track.
#include "MusicRecordReading.h"
#include "TestDevice.h"

#include <Exceptions.h>
#include <MenuIndexMHOD.h>
#include <MusicDbFixture.h>
#include <PlaylistPositionMHOD.h>
#include <QTimeZone>
#include <UnicodeMHOD.h>
#include <UnknownMHOD.h>
#include <ctime>
#include <iPodDateTime.h>
#include <iPodRating.h>
#include <iPodTrackLength.h>
#include <iPodTrackSize.h>

using namespace MusicDbFixture;

namespace {

// The process's local time zone for one scope; the earlier one comes back
// also when a check inside the scope fails.
class LocalZone {
public:
  // The TZ value is read before it is changed. qgetenv returns a null array when TZ is unset, and
  // that null later tells the destructor to remove the variable rather than set it to an empty
  // zone.
  explicit LocalZone(const char* zone) : _saved(qgetenv("TZ")) { Set(zone); }
  // A null saved value means TZ is removed again; any other saved value, including an empty one,
  // is put back as it was.
  ~LocalZone() { Set(_saved.isNull() ? nullptr : _saved.constData()); }
  // Copying is deleted so that one object alone restores the saved zone, once.
  LocalZone(const LocalZone&) = delete;
  LocalZone& operator=(const LocalZone&) = delete;

private:
  // Sets or removes TZ, then calls tzset so that the C library's local-time conversions in this
  // process follow the new value instead of the zone in force before.
  static void Set(const char* zone) {
    if (zone)
      qputenv("TZ", zone);
    else
      qunsetenv("TZ");
    tzset();
  }
  QByteArray _saved;
};

} // namespace

// Each test function gets a fresh TestDevice, and its app records log entries and message boxes,
// so the counts checked below start from that device alone.
class MusicDbObjectsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;

private slots:
  void init() { _device = std::make_unique<TestDevice>(); }
  void cleanup() { _device.reset(); }

  void factoryChoosesClassByType_data();
  void factoryChoosesClassByType();
  void textRest_data();
  void textRest();
  void textBytesAsTheyStand_data();
  void textBytesAsTheyStand();
  void menuIndex_data();
  void menuIndex();
  void playlistPosition_data();
  void playlistPosition();
  void largerHeaderLeavesTheStreamShort();
  void failedHeaderReadsAsTextAndIsReportedOnce();
  void writeOnlySaysSo();

  void rating_data();
  void rating();
  void timeStamps_data();
  void timeStamps();
  void stampsSurviveLocalClockChanges();
  void datesOutsideTheStampRangeSaturate();
  void sizeAndLength_data();
  void sizeAndLength();
};

// Types 0 to 6, 8, 12, 14, 22 and 23 must be read as text, 52 as a menu index and 100 as a
// playlist position. Every other type listed, negative and large ones included, must fall back to
// the raw class.
void MusicDbObjectsTest::factoryChoosesClassByType_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<QString>("kind");
  for (const int type : {0, 1, 2, 3, 4, 5, 6, 8, 12, 14, 22, 23})
    QTest::addRow("text %d", type) << type << "text";
  for (const int type : {-1, 7, 9, 10, 11, 13, 15, 16, 17, 21, 24, 50, 51, 53, 99, 101, 1000})
    QTest::addRow("raw %d", type) << type << "raw";
  QTest::newRow("menu index 52") << 52 << "menu";
  QTest::newRow("playlist position 100") << 100 << "position";
}

void MusicDbObjectsTest::factoryChoosesClassByType() {
  QFETCH(int, type);
  QFETCH(QString, kind);
  // Every kind must stop at the object's end, so objects are read back to back.
  const QByteArray object =
      type == 52 ? MenuIndex(5, {1, 2})
                 : RawObject(type, Bytes().I32(1).I32(4).I32(1).I32(0).Raw(QByteArray(4, 'a')));
  // An empty type-1 object follows the tested one. A reader that ran past the object's end would
  // move End beyond object.size() and fail the check.
  const ReadObject read = ReadMHOD(object + RawObject(1, {}));
  QVERIFY(read.HeaderValid);
  QCOMPARE(read.Object->Type(), type);
  QCOMPARE(read.End, object.size());
  // An object of none of the four classes becomes "other" and fails the compare with a readable
  // kind rather than a null dereference.
  const QString found = std::dynamic_pointer_cast<UnicodeMHOD>(read.Object)            ? "text"
                        : std::dynamic_pointer_cast<MenuIndexMHOD>(read.Object)        ? "menu"
                        : std::dynamic_pointer_cast<PlaylistPositionMHOD>(read.Object) ? "position"
                        : std::dynamic_pointer_cast<UnknownMHOD>(read.Object)          ? "raw"
                                                                                       : "other";
  QCOMPARE(found, kind);
  // The size the object computes from its contents must match the bytes it was read from.
  QCOMPARE(read.Object->GetSectionSize(), object.size());
}

// Expected ends add 24 header bytes, 16 bytes of text fields, two bytes per UTF-16 unit and any
// kept rest: "Abc" gives 24 + 16 + 6 = 46, six extra bytes give 52 and an empty text gives 40.
void MusicDbObjectsTest::textRest_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("restBytes");
  QTest::addColumn<int>("end");
  QTest::addColumn<QString>("damage"); // the first finding; empty for none
  QTest::newRow("exact size: no rest") << Text(1, "Abc") << "Abc" << 0 << 46 << "";
  QTest::newRow("six more bytes kept") << Text(1, "Abc", 6) << "Abc" << 6 << 52 << "";
  QTest::newRow("empty text") << Text(1, "") << "" << 0 << 40 << "";
  // Nothing of an object is read past the end its total size gives; the
  // next object is read from there.
  QTest::newRow("section smaller than its fields") << Text(1, "Abc", 0, 30) << "" << 0 << 30
                                                   << "mhod at offset 0: expected its contents to end within "
                                                      "its 30 bytes, found them cut off at offset 30";
  // The size is unsigned: a "negative" one is a size no object holds, not an empty text.
  QTest::newRow("data size 0xFFFFFFF8 past the end")
      << Text(1, "", 0, 40, -8) << "" << 0 << 40
      << "mhod at offset 0: expected a text of 4294967288 bytes, found 0 bytes left";
  // The data size 0x7FFFFFF0, that is 2147483632, far exceeds the object. With the total size left
  // to the fixture, the object ends at 44 and the text takes the four bytes of "Ab" before that
  // end.
  QTest::newRow("data size past the end: the text ends with the object")
      << Text(1, "Ab", 0, std::nullopt, 0x7FFFFFF0) << "Ab" << 0 << 44
      << "mhod at offset 0: expected a text of 2147483632 bytes, found 4 bytes left";
}

void MusicDbObjectsTest::textRest() {
  QFETCH(QByteArray, bytes);
  QFETCH(QString, text);
  QFETCH(int, restBytes);
  QFETCH(int, end);
  // Eight zero bytes follow the object, so reading past its end would show in End.
  const ReadObject read = ReadMHOD(bytes + QByteArray(8, '\0'));
  const auto object = std::dynamic_pointer_cast<UnicodeMHOD>(read.Object);
  QVERIFY(object);
  QCOMPARE(object->Data(), text);
  // Unk5 holds the bytes kept between the text and the section's end.
  QCOMPARE(object->Unk5().size(), restBytes);
  QCOMPARE(read.End, end);
  QCOMPARE(read.Damage, Column<QString>("damage"));
  // The size is recomputed from text and rest, not taken from what was read: the 30-byte section
  // with no text computes 40.
  QCOMPARE(object->GetSectionSize(), 24 + 16 + 2 * text.size() + restBytes);
}

// The little-endian UTF-16 bytes become text as they stand. A byte-order mark stays as U+FEFF, a
// surrogate pair becomes one character, a lone last byte becomes the replacement character, and a
// zero code unit stays inside the string.
void MusicDbObjectsTest::textBytesAsTheyStand_data() {
  QTest::addColumn<QByteArray>("utf16");
  QTest::addColumn<QString>("text");
  QTest::newRow("byte-order mark kept") << QByteArray("\xFF\xFE"
                                                      "A\0",
                                                      4)
                                        << QChar(0xFEFF) + QStringLiteral("A");
  QTest::newRow("surrogate pair") << QByteArray("\x3C\xD8\xB5\xDF", 4) << QString::fromUtf16(u"\U0001F3B5");
  QTest::newRow("odd last byte shows as replacement")
      << QByteArray("A\0B", 3) << QStringLiteral("A") + QChar(QChar::ReplacementCharacter);
  QTest::newRow("zero code unit kept") << QByteArray("A\0\0\0B\0", 6) << QString::fromUtf16(u"A\0B", 3);
}

void MusicDbObjectsTest::textBytesAsTheyStand() {
  QFETCH(QByteArray, utf16);
  QFETCH(QString, text);
  const ReadObject read = ReadMHOD(TextBytes(4, utf16));
  const auto object = std::dynamic_pointer_cast<UnicodeMHOD>(read.Object);
  QVERIFY(object);
  QCOMPARE(object->Data(), text);
  // The size counts stored bytes, not decoded characters: the three bytes "A\0B" give 43, while
  // two characters at two bytes each would give 44.
  QCOMPARE(object->GetSectionSize(), 40 + utf16.size());
}

// Sizes are 24 header bytes, 48 fixed body bytes (40 of them padding) and four bytes per entry
// read, so three entries give 72 + 12 = 84. A negative count reads no entry and leaves out the one
// stored. A count beyond the object reads only the two entries present, giving 80.
void MusicDbObjectsTest::menuIndex_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QList<std::int32_t>>("entries");
  QTest::addColumn<int>("sectionSize");
  QTest::newRow("no entry") << MenuIndex(3, {}) << QList<std::int32_t>{} << 24 + 48;
  QTest::newRow("three entries") << MenuIndex(3, {7, -1, 9}) << QList<std::int32_t>{7, -1, 9} << 24 + 60;
  QTest::newRow("negative count") << MenuIndex(3, {7}, -5) << QList<std::int32_t>{} << 24 + 48;
  QTest::newRow("count past the end stops at the end")
      << MenuIndex(3, {7, 8}, 0x7FFFFFFF) << QList<std::int32_t>{7, 8} << 24 + 56;
}

void MusicDbObjectsTest::menuIndex() {
  QFETCH(QByteArray, bytes);
  QFETCH(QList<std::int32_t>, entries);
  QFETCH(int, sectionSize);
  const ReadObject read = ReadMHOD(bytes);
  const auto object = std::dynamic_pointer_cast<MenuIndexMHOD>(read.Object);
  QVERIFY(object);
  QCOMPARE(static_cast<int>(object->IndexType()), 3);
  QCOMPARE(object->Padding().size(), 40);
  // Indexes is copied into a QList so that both sides of the compare have one type.
  QCOMPARE(QList<std::int32_t>(object->Indexes().begin(), object->Indexes().end()), entries);
  QCOMPARE(object->GetSectionSize(), sectionSize);
}

// Without a body the reader stops after the 24 header bytes and the position stays 0. With a
// 16-byte rest it reads 24 + 4 + 16 = 44 bytes.
void MusicDbObjectsTest::playlistPosition_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("restBytes");
  QTest::addColumn<int>("end");
  QTest::newRow("without body") << Position(7, 0, false) << 0 << 0 << 24;
  QTest::newRow("with body") << Position(7, 16) << 7 << 16 << 44;
}

void MusicDbObjectsTest::playlistPosition() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, position);
  QFETCH(int, restBytes);
  QFETCH(int, end);
  // A text object follows, so End shows whether the position object stopped at its own end.
  const ReadObject read = ReadMHOD(bytes + Text(1, "next"));
  const auto object = std::dynamic_pointer_cast<PlaylistPositionMHOD>(read.Object);
  QVERIFY(object);
  QCOMPARE(object->Position(), position);
  QCOMPARE(object->ByteData().size(), restBytes);
  QCOMPARE(read.End, end);
  // Without a body this computes 28, though only 24 bytes were read.
  QCOMPARE(object->GetSectionSize(), 24 + 4 + restBytes); // 4 also without a body
}

void MusicDbObjectsTest::largerHeaderLeavesTheStreamShort() {
  // The header object reads 24 bytes whatever the header size says, the body
  // counts subtract the whole header: the stream stops 8 bytes before the end.
  const QByteArray object = Text(1, "Hi", 0, std::nullopt, std::nullopt, 32);
  const ReadObject read = ReadMHOD(object);
  QVERIFY(read.HeaderValid);
  QCOMPARE(read.End, object.size() - 8);
}

// A bad identifier byte still yields a text object, with a section size of 0. A second object,
// altered at offset 4, also fails its header check, yet after both failures the log holds a single
// entry naming "mhod".
void MusicDbObjectsTest::failedHeaderReadsAsTextAndIsReportedOnce() {
  QByteArray bytes = Text(1, "Hi");
  bytes[3] = 'X';
  const ReadObject first = ReadMHOD(bytes);
  QVERIFY(!first.HeaderValid);
  QVERIFY(std::dynamic_pointer_cast<UnicodeMHOD>(first.Object));
  QCOMPARE(first.Object->SectionSize(), 0);
  QVERIFY(!ReadMHOD(Patched(Text(1, "Hi"), 4, 23)).HeaderValid);
  QCOMPARE(_device->app->Logged.size(), 1);
  QCOMPARE(_device->app->Logged[0].Subject, QStringLiteral("ValidateHeaderIdentifierFail"));
  QCOMPARE(_device->app->Logged[0].Text, QStringLiteral("mhod"));
}

// None of the four Write calls puts a byte into the stream. Between them the four calls raise
// three "need to implement" message boxes.
void MusicDbObjectsTest::writeOnlySaysSo() {
  QByteArray written;
  BinaryStream stream(&written);
  UnicodeMHOD(1).Write(stream);
  MenuIndexMHOD().Write(stream);
  PlaylistPositionMHOD().Write(stream);
  UnknownMHOD().Write(stream);
  QCOMPARE(_device->app->MessageBoxes, QStringList(3, QStringLiteral("need to implement")));
  QVERIFY(written.isEmpty());
  // A text object's type is the one passed to it; the menu index and position classes report the
  // fixed 52 and 100.
  QCOMPARE(UnicodeMHOD(14).Type(), 14);
  QCOMPARE(MenuIndexMHOD().Type(), 52);
  QCOMPARE(PlaylistPositionMHOD().Type(), 100);
}

// Raw values 0 to 100 are kept as the rating. Stars are the rating divided by 20 and truncated, so
// 50 gives 2 and 1 gives 0, while the text keeps the fraction: 50 gives "2.5" and 1 gives "0.05".
// Values above 100 read as no rating.
void MusicDbObjectsTest::rating_data() {
  QTest::addColumn<int>("raw");
  QTest::addColumn<int>("rating");
  QTest::addColumn<int>("stars");
  QTest::addColumn<QString>("text");
  QTest::newRow("0") << 0 << 0 << 0 << "0";
  QTest::newRow("1") << 1 << 1 << 0 << "0.05";
  QTest::newRow("40") << 40 << 40 << 2 << "2";
  QTest::newRow("50") << 50 << 50 << 2 << "2.5";
  QTest::newRow("60") << 60 << 60 << 3 << "3";
  QTest::newRow("100") << 100 << 100 << 5 << "5";
  QTest::newRow("101 is none") << 101 << 0 << 0 << "0";
  QTest::newRow("255 is none") << 255 << 0 << 0 << "0";
}

void MusicDbObjectsTest::rating() {
  QFETCH(int, raw);
  const iPodRating rating(static_cast<std::uint8_t>(raw));
  QCOMPARE(rating.iTunesRating(), Column<int>("rating"));
  QCOMPARE(rating.StarRating(), Column<int>("stars"));
  QCOMPARE(rating.ToString(), Column<QString>("text"));
}

// Stamps count unsigned seconds from 1904-01-01 00:00, so the largest, 4294967295, lands on
// 2040-02-06 06:28:15. The leap-day row checks that 29 February 2000 is counted.
void MusicDbObjectsTest::timeStamps_data() {
  QTest::addColumn<uint>("stamp");
  QTest::addColumn<QDateTime>("civil");
  QTest::newRow("0") << 0u << QDateTime(QDate(1904, 1, 1), QTime(0, 0), Qt::UTC);
  QTest::newRow("4294967295") << 4294967295u << QDateTime(QDate(2040, 2, 6), QTime(6, 28, 15), Qt::UTC);
  QTest::newRow("leap day") << 3034713599u << QDateTime(QDate(2000, 2, 29), QTime(23, 59, 59), Qt::UTC);
}

// Each stamp must survive every direction: stamp to date and back, civil date to stamp, and a date
// made from a stamp back to the same stamp.
void MusicDbObjectsTest::timeStamps() {
  QFETCH(uint, stamp);
  QFETCH(QDateTime, civil);
  const iPodDateTime fromStamp(static_cast<std::uint32_t>(stamp));
  QCOMPARE(fromStamp.DateTime(), civil);
  QCOMPARE(fromStamp.TimeStamp(), stamp);
  QCOMPARE(iPodDateTime(civil).TimeStamp(), stamp);
  QCOMPARE(iPodDateTime(fromStamp.DateTime()).TimeStamp(), stamp);
}

void MusicDbObjectsTest::stampsSurviveLocalClockChanges() {
  // 2021-03-28 02:30 does not exist on a Berlin wall clock; a device clock has it all the same.
  const LocalZone berlin("Europe/Berlin");
  const std::uint32_t inGap = 3699743400u; // 2021-03-28 02:30:00
  const iPodDateTime date(inGap);
  QCOMPARE(date.DateTime().time(), QTime(2, 30));
  // The date reads 02:30 although Berlin's clock skipped that hour. Converting it back gives the
  // same stamp, not one moved by the skipped hour.
  QCOMPARE(iPodDateTime(date.DateTime()).TimeStamp(), inGap);
  const QDateTime localNoon(QDate(2021, 7, 1), QTime(12, 0), QTimeZone("Europe/Berlin"));
  // Without the system's zone data the Berlin date is invalid, and the message names that cause
  // instead of leaving a later compare to fail.
  QVERIFY2(localNoon.isValid(), "the zone data of Europe/Berlin (tzdata) are missing");
  // Berlin is two hours ahead of UTC in July, so a conversion through UTC would give 10:00; the
  // device date keeps 12:00.
  QCOMPARE(iPodDateTime(localNoon).DateTime().time(), QTime(12, 0)); // the wall clock, not UTC
}

void MusicDbObjectsTest::datesOutsideTheStampRangeSaturate() {
  const QDateTime early(QDate(1850, 5, 1), QTime(1, 0), Qt::UTC),
      late(QDate(2100, 5, 1), QTime(1, 0), Qt::UTC);
  // 1850 lies before the stamp range and 2100 after it, so their stamps saturate at 0 and at
  // 4294967295.
  QCOMPARE(iPodDateTime(early).TimeStamp(), 0u);
  QCOMPARE(iPodDateTime(late).TimeStamp(), 4294967295u);
  QCOMPARE(iPodDateTime(early).DateTime(), early); // the date given, not the bounded stamp's
  QCOMPARE(iPodDateTime(late).DateTime(), late);
  // A null date is refused with NilObjectException.
  QVERIFY_THROWS_EXCEPTION(NilObjectException, iPodDateTime{QDateTime()});
  const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
  const iPodDateTime now;
  // The default value holds the current local time of day. The bound takes the local wall-clock
  // reading from one second earlier and labels it UTC, the form in which the date comes back, so
  // that sub-second truncation cannot fail the check.
  QVERIFY(now.DateTime() >= QDateTime(before.date(), before.time(), Qt::UTC));
}

// Seconds are milliseconds divided by 1000 and truncated, so 1999 gives 1. 0x80000000 reads as a
// negative count and gives 0 seconds, yet its bits still come back unchanged from Milliseconds.
void MusicDbObjectsTest::sizeAndLength_data() {
  QTest::addColumn<uint>("milliseconds");
  QTest::addColumn<uint>("seconds");
  QTest::newRow("0") << 0u << 0u;
  QTest::newRow("1999") << 1999u << 1u;
  QTest::newRow("2000") << 2000u << 2u;
  QTest::newRow("60000") << 60000u << 60u;
  QTest::newRow("2^31 reads as negative: 0") << 0x80000000u << 0u;
}

void MusicDbObjectsTest::sizeAndLength() {
  QFETCH(uint, milliseconds);
  QFETCH(uint, seconds);
  const iPodTrackLength length(static_cast<std::uint32_t>(milliseconds));
  QCOMPARE(length.Seconds(), seconds);
  QCOMPARE(static_cast<std::uint32_t>(length.Milliseconds()), milliseconds);
  // Building from the same bits as a signed value gives the same milliseconds.
  QCOMPARE(iPodTrackLength(static_cast<std::int32_t>(milliseconds)).Milliseconds(), length.Milliseconds());
  QVERIFY(length.ToString().isEmpty());
  // The same numbers serve as a byte count, which comes back unchanged, 0x80000000 included.
  const iPodTrackSize size(milliseconds);
  QCOMPARE(size.ByteCount(), milliseconds);
  QVERIFY(size.ToString().isEmpty());
}

QTEST_GUILESS_MAIN(MusicDbObjectsTest)
#include "MusicDbObjectsTest.moc"
