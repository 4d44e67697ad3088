// The typed value records: byte-exact encoding, decoding of what other writers
// and damaged files hold, and the body cipher.
#include "BDictionary.h"
#include "FolderItem.h"

#include <QtTest>

namespace {
// fromHex skips characters that are not hex digits, so the space inside some literals below
// changes nothing.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// Entries are set in the order listed, so Keys() follows that order.
OrderedDictionary Dict(std::initializer_list<OrderedDictionary::Entry> entries) {
  OrderedDictionary d;
  for (const auto& [k, v] : entries) d.SetValue(k, v);
  return d;
}

QVariant V(const OrderedDictionary& d) { return QVariant::fromValue(d); }

// A dictionary nested `depth` times inside itself.
QByteArray NestedRecord(int depth) {
  // Each pass wraps the last dictionary under key "n": depth 0 gives an empty dictionary, depth 2
  // gives {"n": {"n": {}}}.
  OrderedDictionary d;
  for (int i = 0; i < depth; ++i) d = Dict({{QString("n"), V(d)}});
  return BDictionary::DictionaryData(d);
}
} // namespace

// Each _data slot feeds rows to the slot of the same name, which QTest runs once per row.
class TestBDictionary : public QObject {
  Q_OBJECT
private slots:
  void encodesRecordsByteExact_data();
  void encodesRecordsByteExact();
  void roundTripsEveryKind();
  void findsTheDictionaryInABlock_data();
  void findsTheDictionaryInABlock();
  void decodesLikeTheWriterMeant_data();
  void decodesLikeTheWriterMeant();
  void refusesValuesWithoutARecord();
  void bigDictionaryIsNotFoundAtTheStart();
  void damagedRecordsRaise_data();
  void damagedRecordsRaise();
  void everyTruncationAndBitFlipIsHandled();
  void cipherKnownAnswer();
  void cipherRoundTripsEveryPaddingLength();
  void cipherTestVector();
  void cipherRefusesDamagedBodies_data();
  void cipherRefusesDamagedBodies();
};

// Each row pairs a value with its exact bytes: a two-byte tag per kind (005B dictionary, 0002
// int32, 000B boolean and so on), then the payload.
void TestBDictionary::encodesRecordsByteExact_data() {
  QTest::addColumn<QVariant>("value");
  QTest::addColumn<QByteArray>("record");
  // After the tag come offsets from the record's start: the key at 10 and the value at 0x14 = 20.
  // The text key takes 2 + 4 + 4 = 10 bytes and ends at 20, then the boolean 000B01 follows.
  QTest::newRow("Eula dictionary") << V(Dict({{QString("Eula"), true}}))
                                   << Hex("005B0000000A000000140008080001004575 6C61000B01");
  // An empty dictionary is its tag alone, with no offset table.
  QTest::newRow("empty dictionary") << V(OrderedDictionary()) << Hex("005B");
  QTest::newRow("int32") << QVariant(-2) << Hex("0002FFFFFFFE");
  // The payload is the double as 8 big-endian IEEE 754 bytes.
  QTest::newRow("double") << QVariant(1.5) << Hex("00053FF8000000000000");
  QTest::newRow("date") << QVariant(QDateTime(QDate(2011, 5, 4), QTime(10, 22, 33)))
                        << (Hex("0007") + "2011-05-04 10:22:33");
  // Text is the tag, a four-byte encoding code, then the bytes up to the record's end; the rows
  // below show the codes for no encoding and for ASCII.
  QTest::newRow("utf-8 text") << QVariant(QString::fromUtf8("\xC3\xA9t\xC3\xA9"))
                              << Hex("000808000100C3A974C3A9");
  QTest::newRow("text without encoding") << QVariant::fromValue(EncodedText{"ab", EncodedText::NoEncoding})
                                         << Hex("0008FFFFFFFF6162");
  QTest::newRow("false") << QVariant(false) << Hex("000B00");
  QTest::newRow("colour") << QVariant(QColor(1, 2, 3)) << Hex("0010010203");
  QTest::newRow("nil") << QVariant() << Hex("0033");
  QTest::newRow("byte block") << QVariant(Hex("00FF")) << Hex("004700FF");
  // A nil FolderItem is the tag alone, and a non-nil one adds its path.
  QTest::newRow("nil file reference") << QVariant::fromValue(FolderItem()) << Hex("017D");
  QTest::newRow("file reference") << QVariant::fromValue(FolderItem("/tmp/a")) << (Hex("017D") + "/tmp/a");
  // The nested record has its own offsets 0A and 10, counted from its own start, not from the
  // outer record's.
  QTest::newRow("nested dictionary")
      << V(Dict({{1, V(Dict({{2, 3}}))}}))
      << Hex("005B0000000A00000010" "000200000001" "005B0000000A00000010" "000200000002" "000200000003");
}

void TestBDictionary::encodesRecordsByteExact() {
  QFETCH(QVariant, value);
  QFETCH(QByteArray, record);
  // VariantData gives nothing for values that have no record kind, as refusesValuesWithoutARecord
  // checks.
  const auto encoded = BDictionary::VariantData(value);
  QVERIFY(encoded);
  QCOMPARE(encoded->toHex(), record.toHex());
}

// One value of each kind, plus an int key and a nested dictionary, goes dictionary to bytes to
// dictionary through two Convert calls.
void TestBDictionary::roundTripsEveryKind() {
  const OrderedDictionary inner = Dict({{QString("x"), 7}, {QString("y"), QString("z")}});
  const OrderedDictionary d =
      Dict({{QString("b"), true},
            {QString("c"), QColor(10, 20, 30)},
            {QString("d"), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58))},
            {QString("f"), 2.25},
            {QString("i"), INT32_MIN},
            {QString("s"), QString("text")},
            {QString("raw"), QVariant::fromValue(EncodedText{"\xFF\xFE", EncodedText::UTF8})},
            {QString("nil"), QVariant()},
            {QString("block"), Hex("010203")},
            {QString("file"), QVariant::fromValue(FolderItem("/tmp/x"))},
            {42, V(inner)}});
  const auto back = BDictionary::Convert(BDictionary::Convert(d));
  QVERIFY(back);
  QCOMPARE(back->Keys(), d.Keys());
  // The key order comes back unchanged, and each value compares equal to its original.
  for (const auto& [key, value] : d.Entries()) QVERIFY2(back->Value(key) == value, qPrintable(key.toString()));
}

// Convert on a block looks for the dictionary tag 00 5B. Bytes before it are skipped and a byte
// after an empty dictionary is ignored.
void TestBDictionary::findsTheDictionaryInABlock_data() {
  QTest::addColumn<QByteArray>("block");
  QTest::addColumn<int>("entries");  // -1: no dictionary found
  QTest::newRow("2 bytes 00 5B") << Hex("005B") << 0;
  QTest::newRow("3 bytes 00 5B xx") << Hex("005B77") << 0;
  QTest::newRow("3 bytes xx 00 5B") << Hex("77005B") << 0;
  // This block holds a 00, but no 5B follows it.
  QTest::newRow("3 bytes without tag") << Hex("770077") << -1;
  QTest::newRow("1 byte") << Hex("00") << -1;
  QTest::newRow("empty") << QByteArray() << -1;
  QTest::newRow("4 bytes without marker") << Hex("01020304") << -1;
  QTest::newRow("leading bytes skipped") << Hex("FFEE" "005B0000000A000000140008080001004575 6C61000B01") << 1;
}

void TestBDictionary::findsTheDictionaryInABlock() {
  QFETCH(QByteArray, block);
  QFETCH(int, entries);
  const auto d = BDictionary::Convert(block);
  QCOMPARE(d ? int(d->Count()) : -1, entries);
}

void TestBDictionary::decodesLikeTheWriterMeant_data() {
  QTest::addColumn<QByteArray>("record");
  QTest::addColumn<QVariant>("key");
  QTest::addColumn<QVariant>("value");  // null: the key must be absent
  // One entry: key Int32 1 at 10, value at 16, then whatever follows.
  QTest::newRow("bytes after an int32 ignored") << Hex("005B0000000A00000010" "000200000001" "000200000005" "FFFF")
                                                << QVariant(1) << QVariant(5);
  QTest::newRow("bytes after a boolean ignored") << Hex("005B0000000A00000010" "000200000001" "000B01" "FFFF")
                                                 << QVariant(1) << QVariant(true);
  QTest::newRow("bytes after a text taken in") << Hex("005B0000000A00000010" "000200000001" "0008080001006162")
                                               << QVariant(1) << QVariant(QString("ab"));
  // A first offset of 6 leaves room for a single offset, so the key has no value and the entry is
  // dropped.
  QTest::newRow("odd offset count drops last key") << Hex("005B00000006" "000200000001") << QVariant(1) << QVariant();
  // Tag 0009 and tags with no kind give back the whole record, tag included, as a byte array.
  QTest::newRow("object tag read as its record") << Hex("005B0000000A00000010" "000200000001" "0009AABB")
                                                 << QVariant(1) << QVariant(Hex("0009AABB"));
  QTest::newRow("unknown tag read as its record") << Hex("005B0000000A00000010" "000200000001" "1234")
                                                  << QVariant(1) << QVariant(Hex("1234"));
  QTest::newRow("ascii text keeps its code") << Hex("005B0000000A00000010" "000200000001" "0008000006006162")
                                             << QVariant(1)
                                             << QVariant::fromValue(EncodedText{"ab", EncodedText::ASCII});
  // A first offset of 0x12 = 18 = 2 + 4 × 4 means four offsets: two entries both with key 1; the
  // value 3 of the later one is kept.
  QTest::newRow("later duplicate wins") << Hex("005B0000001200000018" "0000001E00000024"
                                               "000200000001" "000200000002" "000200000001" "000200000003")
                                        << QVariant(1) << QVariant(3);
}

void TestBDictionary::decodesLikeTheWriterMeant() {
  QFETCH(QByteArray, record);
  QFETCH(QVariant, key);
  QFETCH(QVariant, value);
  const OrderedDictionary d = BDictionary::ToDictionary(record);
  QCOMPARE(d.HasKey(key), value.isValid());
  if (value.isValid()) QVERIFY(d.Value(key) == value);
}

void TestBDictionary::refusesValuesWithoutARecord() {
  // qint64, unsigned, float and QStringList have no record kind: VariantData gives nothing, and
  // DictionaryData throws IllegalCastException.
  for (const QVariant& v : {QVariant(qint64(1)), QVariant(1u), QVariant(1.5f), QVariant(QStringList{"a"})}) {
    QVERIFY(!BDictionary::VariantData(v));
    QVERIFY_THROWS_EXCEPTION(IllegalCastException, BDictionary::DictionaryData(Dict({{QString("k"), v}})));
  }
}

void TestBDictionary::bigDictionaryIsNotFoundAtTheStart() {
  OrderedDictionary d;
  // 8192 entries need 16384 offsets, so the first offset is 2 + 4 × 16384 = 65538 = 0x00010002,
  // the bytes checked below.
  for (int i = 0; i < 8192; ++i) d.SetValue(i, true);
  const QByteArray record = BDictionary::DictionaryData(d);
  QCOMPARE(record.mid(0, 6).toHex(), QByteArray("005b00010002"));
  // Convert finds no dictionary in this block, while ToDictionary decodes the record from its
  // start and gets all 8192 entries.
  QVERIFY(!BDictionary::Convert(record));
  QCOMPARE(BDictionary::ToDictionary(record).Count(), 8192);
}

// Every row must raise RecordFormatException; no row may read past the data or return a partial
// dictionary.
void TestBDictionary::damagedRecordsRaise_data() {
  QTest::addColumn<QByteArray>("record");
  QTest::newRow("offset table cut short") << Hex("005B0000");
  // An offset below 2 would point into the tag.
  QTest::newRow("first offset below 2") << Hex("005B00000001");
  QTest::newRow("first offset past the end") << Hex("005B00000040" "0000");
  QTest::newRow("negative offset") << Hex("005B0000000AFFFFFFF0" "000200000001");
  QTest::newRow("offset past the end") << Hex("005B0000000A00000100" "000200000001");
  // The second offset, 8, is before the first, 10; in the next row two equal offsets leave an
  // empty part between them.
  QTest::newRow("offsets going back") << Hex("005B0000000A00000008" "000200000001");
  QTest::newRow("empty part") << Hex("005B0000000A0000000A" "000200000001");
  QTest::newRow("int32 too short") << Hex("005B0000000A00000010" "000200000001" "0002FF");
  QTest::newRow("double too short") << Hex("005B0000000A00000010" "000200000001" "0005FF");
  QTest::newRow("date too short") << Hex("005B0000000A00000010" "000200000001" "000732303131");
  QTest::newRow("date that is not a date") << (Hex("005B0000000A00000010" "000200000001" "0007") + "2011-13-45 99:00:00");
  QTest::newRow("text too short") << Hex("005B0000000A00000010" "000200000001" "000808");
  QTest::newRow("boolean too short") << Hex("005B0000000A00000010" "000200000001" "000B");
  QTest::newRow("colour too short") << Hex("005B0000000A00000010" "000200000001" "00100102");
  // One byte is too short to hold a tag.
  QTest::newRow("record of one byte") << Hex("005B0000000A00000010" "000200000001" "00");
  // A record at MaxNestingDepth still decodes (checked in the next slot), but two more levels must
  // be refused.
  QTest::newRow("nested too deep") << NestedRecord(BDictionary::MaxNestingDepth + 2);
}

void TestBDictionary::damagedRecordsRaise() {
  QFETCH(QByteArray, record);
  QVERIFY_THROWS_EXCEPTION(RecordFormatException, BDictionary::ToDictionary(record));
}

void TestBDictionary::everyTruncationAndBitFlipIsHandled() {
  const QByteArray record = BDictionary::DictionaryData(
      Dict({{QString("Eula"), true}, {QString("nest"), V(Dict({{1, QString("x")}, {2, 2.0}}))}}));
  QVERIFY(BDictionary::ToDictionary(NestedRecord(BDictionary::MaxNestingDepth)).Count() == 1);
  // Only RecordFormatException is caught, so any other exception or crash on damaged input fails
  // the test.
  const auto decode = [](const QByteArray& b) {
    try {
      BDictionary::Convert(b);
    } catch (const RecordFormatException&) {
    }
  };
  // Every prefix shorter than the record, from empty upward, is decoded once.
  for (qsizetype n = 0; n < record.size(); ++n) decode(record.left(n));
  for (qsizetype bit = 0; bit < record.size() * 8; ++bit) {
    QByteArray flipped = record;
    // bit / 8 picks the byte and bit % 8 the bit within it, so each of the record's bits is
    // flipped once, one at a time.
    flipped[bit / 8] = char(flipped[bit / 8] ^ (1 << (bit % 8)));
    decode(flipped);
  }
}

void TestBDictionary::cipherKnownAnswer() {
  // The published all-zero Blowfish vector; with a zero IV the first CBC block is the plain block cipher.
  const QByteArray out = BDictionary::Encrypt(QByteArray(8, '\0'), QByteArray(8, '\0'));
  // A plain length that is a whole number of blocks still gets a full block of padding, so 8 bytes
  // seal to 16.
  QCOMPARE(out.size(), 16);
  QCOMPARE(out.left(8).toHex(), QByteArray("4ef997456198dd78"));
}

void TestBDictionary::cipherRoundTripsEveryPaddingLength() {
  const QByteArray key = QByteArray("a key that is longer than the seventy-two bytes the schedule reads......!");
  for (int n = 0; n <= 17; ++n) {
    const QByteArray plain = QByteArray(n, 'p');
    const QByteArray sealed = BDictionary::Encrypt(plain, key);
    // Padding always adds 1 to 8 bytes: n = 0 and n = 7 give 8 bytes, n = 8 gives 16, n = 17 gives
    // 24.
    QCOMPARE(sealed.size(), (n / 8 + 1) * 8);
    QCOMPARE(BDictionary::Decrypt(sealed, key), plain);
  }
}

void TestBDictionary::cipherTestVector() {
  // Fixed so that files written by one build are read by the next.
  const QByteArray key = Hex("d468fb290ae4fdab7aa28147b99ec0d0b549ef55a1064cc6612701d79682fa5c35ae8debb4d154550e9a53"
                             "da0997f79b20edb49306cf952bae7686275a8c7cbae9653f811edafefb73");
  // The 23-byte record from the first row of encodesRecordsByteExact seals to 24 bytes, which is
  // 48 hex digits.
  const QByteArray body = Hex("005B0000000A000000140008080001004575 6C61000B01");
  const QByteArray sealed = BDictionary::Encrypt(body, key);
  QCOMPARE(sealed.toHex(), QByteArray("b6f0c869851b75932e24de00d700a0b3a54d1a93b6071b49"));
  QCOMPARE(BDictionary::Decrypt(sealed, key), body);
}

void TestBDictionary::cipherRefusesDamagedBodies_data() {
  QTest::addColumn<QByteArray>("body");
  QTest::newRow("empty") << QByteArray();
  QTest::newRow("not whole blocks") << QByteArray(12, 'x');
  // Only the first of the two sealed blocks is kept; it decrypts to eight 'x' bytes, which are no
  // valid padding.
  QTest::newRow("bad padding") << BDictionary::Encrypt(QByteArray(8, 'x'), "12345678").left(8);
}

void TestBDictionary::cipherRefusesDamagedBodies() {
  QFETCH(QByteArray, body);
  QVERIFY_THROWS_EXCEPTION(RecordFormatException, BDictionary::Decrypt(body, "12345678"));
}

QTEST_GUILESS_MAIN(TestBDictionary)
#include "tst_bdictionary.moc"
