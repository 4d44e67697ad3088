// The byte buffer, the key scan and the value readers of the library file.
#include "DecodeHTMLEntities.h"
#include "ElfData.h"
#include "ElfDataFields.h"
#include "KeyScan.h"
#include "NumberConversion.h"
#include "ValueReaders.h"

#include <QtTest>

namespace {

// Checks the low-level pieces of the library reader on small literal buffers: searching and
// trimming an ElfData, splitting it with ElfDataFields, the key scan that passes each recognised
// key to a handler, the readers that take a typed value from the position after a key, saturating
// integer conversion and entity decoding. ElfData positions are 1-based, with 0 for not found, and
// every expected number here relies on that. RecordingParser turns handler calls into "key=value"
// strings so that a whole scan compares as one list.
ElfData B(const char* text) {
  return ElfData(QByteArray(text));
}

// Records every key that reaches a handler with the value that follows it.
class RecordingParser : public ElfDataParser {
public:
  // One handler per key, each capturing its key by value so that it records its own name; the last
  // handler argument is the position GrabString reads the value from.
  explicit RecordingParser(const QStringList& keys) {
    for (const QString& key : keys)
      TokenHandler(key, [this, key](const ElfData& b, std::int64_t, std::int64_t, std::int64_t v) {
        Seen << key + QLatin1Char('=') + ValueReaders::GrabString(b, v);
        return 0;
      });
  }
  QStringList Seen;
};

} // namespace

class KeyScanTest : public QObject {
  Q_OBJECT
private slots:
  void searches_data();
  void searches();
  void cutting();
  void fields_data();
  void fields();
  void scan_data();
  void scan();
  void readers_data();
  void readers();
  void integers_data();
  void integers();
  void entities_data();
  void entities();
};

// In "<k><k>", a search for "<k>" from 2 skips the match at 1 and finds the one at 4, while
// starting at 4 finds it in place. A start below 1 acts as 1, and a start past the end or a needle
// longer than the rest gives 0.
void KeyScanTest::searches_data() {
  QTest::addColumn<QByteArray>("buffer");
  QTest::addColumn<QByteArray>("needle");
  QTest::addColumn<qint64>("start");
  QTest::addColumn<qint64>("found");
  QTest::newRow("first byte") << QByteArray("<key>a") << QByteArray("<key>") << 1LL << 1LL;
  QTest::newRow("from start") << QByteArray("<k><k>") << QByteArray("<k>") << 2LL << 4LL;
  QTest::newRow("at start") << QByteArray("<k><k>") << QByteArray("<k>") << 4LL << 4LL;
  QTest::newRow("missing") << QByteArray("abc") << QByteArray("x") << 1LL << 0LL;
  QTest::newRow("needle longer than rest") << QByteArray("ab<ke") << QByteArray("<key>") << 1LL << 0LL;
  QTest::newRow("start past end") << QByteArray("abc") << QByteArray("c") << 9LL << 0LL;
  QTest::newRow("start below one") << QByteArray("abc") << QByteArray("a") << -5LL << 1LL;
  QTest::newRow("case matters") << QByteArray("<KEY>") << QByteArray("<key>") << 1LL << 0LL;
  QTest::newRow("empty buffer") << QByteArray() << QByteArray("a") << 1LL << 0LL;
}

void KeyScanTest::searches() {
  QFETCH(QByteArray, buffer);
  QFETCH(QByteArray, needle);
  QFETCH(qint64, start);
  QFETCH(qint64, found);
  QCOMPARE(ElfData(buffer).InStr(start, ElfData::End, ElfData(needle)), found);
  // InByte takes a single byte, so it is checked only on one-byte needles, where it must agree
  // with InStr.
  if (needle.size() == 1) QCOMPARE(ElfData(buffer).InByte(start, ElfData::End, needle[0]), found);
}

void KeyScanTest::cutting() {
  // "  a b\t\n" holds spaces at 1 and 2, 'a' at 3, a space at 4, 'b' at 5, and tab and newline at
  // 6 and 7. So the first non-white byte going forward is 3, the last going back is 5, and an
  // all-white span gives 0.
  const ElfData b = B("  a b\t\n");
  QCOMPARE(b.OutWhite(1, ElfData::End), 3);
  QCOMPARE(b.OutRevWhite(1, b.Length()), 5);
  QCOMPARE(b.OutWhite(6, ElfData::End), 0);
  QCOMPARE(b.OutRevWhite(1, 2), 0);
  // Range has an exclusive end, so Range(3, 6) is bytes 3 to 5; reversed bounds give empty and
  // outside bounds are clamped. Mid takes a start and a length, and a negative length gives empty.
  QCOMPARE(b.Range(3, 6).Bytes(), QByteArray("a b"));
  QCOMPARE(b.Range(5, 3).Bytes(), QByteArray());
  QCOMPARE(b.Range(-10, 100).Bytes(), b.Bytes());
  QCOMPARE(b.Mid(3, 1).Bytes(), QByteArray("a"));
  QCOMPARE(b.Mid(6, ElfData::End).Bytes(), QByteArray("\t\n"));
  QCOMPARE(b.Mid(1, -4).Bytes(), QByteArray());
  // Bytes 3 to 5 of "x=-42;" hold "-42", and the sign is kept.
  QCOMPARE(B("x=-42;").TextInteger(3, 5), -42);
}

// There is one more piece than separators, with empty pieces kept between and at the ends; only an
// empty buffer yields none.
void KeyScanTest::fields_data() {
  QTest::addColumn<QByteArray>("buffer");
  QTest::addColumn<QStringList>("pieces");
  QTest::newRow("between and around") << QByteArray("a|b||c") << QStringList{"a", "b", "", "c"};
  QTest::newRow("separator at both ends") << QByteArray("|a|") << QStringList{"", "a", ""};
  QTest::newRow("no separator") << QByteArray("abc") << QStringList{"abc"};
  QTest::newRow("empty buffer has no pieces") << QByteArray() << QStringList{};
}

void KeyScanTest::fields() {
  QFETCH(QByteArray, buffer);
  QFETCH(QStringList, pieces);
  ElfDataFields fields{ElfData(buffer), B("|")};
  QStringList seen;
  while (fields.MoveNext())
    seen << fields.Current().ToString();
  QCOMPARE(seen, pieces);
  QVERIFY(!fields.MoveNext());
}

// Key text is trimmed, so " A\t" matches A and empty or blank keys match no handler. An unclosed
// key stops the scan with a message and the 1-based position where its text begins, and the keys
// handled before it stay recorded. "<key>" alone puts that position at 6, one past its five bytes.
void KeyScanTest::scan_data() {
  QTest::addColumn<QByteArray>("buffer");
  QTest::addColumn<QStringList>("seen");
  QTest::addColumn<QString>("error");
  QTest::addColumn<qint64>("position");
  QTest::newRow("two keys") << QByteArray("<key>A</key><string>1</string><key>B</key><string>2</string>")
                            << QStringList{"A=1", "B=2"} << QString() << 0LL;
  QTest::newRow("white space inside the tags")
      << QByteArray("<key> A\t</key><string>x</string>") << QStringList{"A=x"} << QString() << 0LL;
  QTest::newRow("empty and blank keys match nothing")
      << QByteArray("<key></key><string>x</string><key>  </key><string>y</string>") << QStringList{}
      << QString() << 0LL;
  QTest::newRow("unknown keys are passed over")
      << QByteArray("<key>C</key><string>3</string><key>A</key><string>1</string>") << QStringList{"A=1"}
      << QString() << 0LL;
  QTest::newRow("a key twice is handled twice")
      << QByteArray("<key>A</key><string>1</string><key>A</key><string>2</string>")
      << QStringList{"A=1", "A=2"} << QString() << 0LL;
  // 31 bytes before the last "<key>", so its text begins at 37.
  QTest::newRow("missing end tag keeps the keys before")
      << QByteArray("<key>A</key><string>1</string>\n<key>B") << QStringList{"A=1"}
      << QString("Missing </key>") << 37LL;
  QTest::newRow("buffer ending in <key>")
      << QByteArray("<key>") << QStringList{} << QString("Missing </key>") << 6LL;
  QTest::newRow("no keys") << QByteArray("<dict></dict>") << QStringList{} << QString() << 0LL;
}

void KeyScanTest::scan() {
  QFETCH(QByteArray, buffer);
  QFETCH(QStringList, seen);
  QFETCH(QString, error);
  QFETCH(qint64, position);
  RecordingParser tok({"A", "B"});
  // Run gives an empty optional on success and a message with a position on failure.
  const auto result = KeyScan::Run(ElfData(buffer), tok);
  QCOMPARE(tok.Seen, seen);
  QCOMPARE(result.has_value(), !error.isEmpty());
  if (result) {
    QCOMPARE(result->Message, error);
    QCOMPARE(result->Position, position);
  }
}

// GrabString returns the element text as written, without decoding references, and "" when nothing
// follows or the element is unclosed. Only a false element, in any letter case, reads as false;
// anything else, even nothing, reads as true. Reading a real as an integer truncates 2.5 to 2.
void KeyScanTest::readers_data() {
  QTest::addColumn<QByteArray>("value");
  QTest::addColumn<QString>("text");
  QTest::addColumn<int>("integer");
  QTest::addColumn<bool>("boolean");
  QTest::addColumn<double>("real");
  QTest::newRow("string") << QByteArray("<string>Hi there</string>") << "Hi there" << 0 << true << 0.0;
  QTest::newRow("reference kept as written")
      << QByteArray("<string>A &#38; B</string>") << "A &#38; B" << 0 << true << 0.0;
  QTest::newRow("empty element") << QByteArray("<string></string>") << "" << 0 << true << 0.0;
  QTest::newRow("integer") << QByteArray("<integer>-1234</integer>") << "-1234" << -1234 << true << -1234.0;
  QTest::newRow("real") << QByteArray("<real>2.5</real>") << "2.5" << 2 << true << 2.5;
  QTest::newRow("true") << QByteArray("<true/>") << "" << 0 << true << 0.0;
  QTest::newRow("false") << QByteArray("<false/>") << "" << 0 << false << 0.0;
  QTest::newRow("FALSE in capitals") << QByteArray("<FALSE/>") << "" << 0 << false << 0.0;
  QTest::newRow("utf-8 text") << QByteArray("<string>Caf\xc3\xa9</string>") << "Café" << 0 << true << 0.0;
  QTest::newRow("nothing after the key") << QByteArray() << "" << 0 << true << 0.0;
  QTest::newRow("unclosed element") << QByteArray("<string>abc") << "" << 0 << true << 0.0;
}

void KeyScanTest::readers() {
  QFETCH(QByteArray, value);
  QFETCH(QString, text);
  QFETCH(int, integer);
  QFETCH(bool, boolean);
  QFETCH(double, real);
  const ElfData b(QByteArray("<key>K</key>") + value);
  // "<key>K</key>" is 12 bytes, so position 13 is the first byte of the value element.
  const std::int64_t v = 13;
  QCOMPARE(ValueReaders::GrabString(b, v), text);
  QCOMPARE(ValueReaders::GrabBoolean(b, v), boolean);
  if (value.startsWith("<integer>") || value.startsWith("<real>")) {
    QCOMPARE(ValueReaders::GrabInteger(b, v), integer);
    QCOMPARE(ValueReaders::GrabDouble(b, v), real);
  }
}

// TextToInt32 skips leading spaces and tabs, takes one sign, and reads digits up to the first
// other byte; with no digits it gives 0. Values outside the 32-bit range clamp to its ends:
// 3221225472 is 3 × 2^30, above 2147483647, so it reads as 2147483647.
void KeyScanTest::integers_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("value");
  QTest::newRow("plain") << QByteArray("42") << 42;
  QTest::newRow("leading white space and sign") << QByteArray(" \t+7") << 7;
  QTest::newRow("stops at the first other byte") << QByteArray("12ab3") << 12;
  QTest::newRow("no digits") << QByteArray("abc") << 0;
  QTest::newRow("largest") << QByteArray("2147483647") << 2147483647;
  // Written as -2147483647 - 1 because 2147483648 does not fit in an int.
  QTest::newRow("smallest") << QByteArray("-2147483648") << int(-2147483647 - 1);
  QTest::newRow("a 3 GB size saturates") << QByteArray("3221225472") << 2147483647;
  QTest::newRow("many digits saturate") << QByteArray("-99999999999999999999999999") << int(-2147483647 - 1);
}

void KeyScanTest::integers() {
  QFETCH(QByteArray, text);
  QFETCH(int, value);
  QCOMPARE(NumberConversion::TextToInt32(text), value);
  // Real conversion also clamps, maps NaN to 0 and truncates toward zero, so -2.7 gives -2.
  QCOMPARE(NumberConversion::RealToInt32(1e300), 2147483647);
  QCOMPARE(NumberConversion::RealToInt32(-1e300), int(-2147483647 - 1));
  QCOMPARE(NumberConversion::RealToInt32(std::nan("")), 0);
  QCOMPARE(NumberConversion::RealToInt32(-2.7), -2);
}

// References that cannot be decoded are left as written. 1114112 is one past the last code point
// 0x10FFFF, so it is kept, as are surrogates and zero, while a code point above 0xFFFF becomes a
// surrogate pair in the QString. Decoding makes one pass only, so "&amp;lt;" yields "&lt;" and not
// "<".
void KeyScanTest::entities_data() {
  QTest::addColumn<QByteArray>("raw");
  QTest::addColumn<QString>("decoded");
  QTest::newRow("none") << QByteArray("plain") << "plain";
  QTest::newRow("predefined") << QByteArray("&lt;a&gt; &amp; &quot;b&quot; &apos;") << "<a> & \"b\" '";
  QTest::newRow("decimal") << QByteArray("Salt &#38; Pepper") << "Salt & Pepper";
  QTest::newRow("hexadecimal beyond the BMP")
      << QByteArray("&#x1F600;!") << QString::fromUtf8("\xF0\x9F\x98\x80!");
  QTest::newRow("unknown name kept") << QByteArray("&nbsp;x") << "&nbsp;x";
  QTest::newRow("no semicolon kept") << QByteArray("AT&T") << "AT&T";
  QTest::newRow("out of range kept") << QByteArray("&#1114112;") << "&#1114112;";
  QTest::newRow("surrogate kept") << QByteArray("&#xD800;") << "&#xD800;";
  QTest::newRow("zero kept") << QByteArray("&#0;") << "&#0;";
  QTest::newRow("bad digit kept") << QByteArray("&#12a;") << "&#12a;";
  QTest::newRow("not decoded twice") << QByteArray("&amp;lt;") << "&lt;";
}

void KeyScanTest::entities() {
  QFETCH(QByteArray, raw);
  QFETCH(QString, decoded);
  QCOMPARE(DecodeHTMLEntities::DecodeHTMLEntities(ElfData(raw)).ToString(), decoded);
}

QTEST_GUILESS_MAIN(KeyScanTest)
#include "tst_keyscan.moc"
