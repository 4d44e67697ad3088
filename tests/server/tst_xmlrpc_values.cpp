// The value codec, the request message and the reply reader, checked against
// tables and against Python's own xmlrpc.client as the independent peer.
#include "Exceptions.h"
#include "FenwoldXMLRPCMessage.h"
#include "TestServerSettings.h"
#include "ValueText.h"
#include "XMLRPC.h"
#include "XMLRPCMessage.h"
#include "XMLRPCResponseReader.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace XMLRPC;

namespace {

// Builds the helper script path from the SNAPWICK_SOURCE_DIR environment variable; when the
// variable is unset the prefix is empty and the path becomes the absolute
// "/tests/server/python_xmlrpc.py".
QString ScriptPath() {
  return QString::fromLocal8Bit(qgetenv("SNAPWICK_SOURCE_DIR")) +
         QStringLiteral("/tests/server/python_xmlrpc.py");
}

// Runs the script under python3 with the given arguments and returns its standard output. If the
// process cannot start, takes longer than 30 seconds or exits non-zero, it logs stderr and returns
// an empty array, so callers see the failure only through missing output.
QByteArray RunPython(const QStringList& arguments) {
  QProcess python;
  python.start(QStringLiteral("python3"), QStringList{ScriptPath()} + arguments);
  if (!python.waitForFinished(30000) || python.exitCode() != 0) {
    qWarning() << python.readAllStandardError();
    return {};
  }
  return python.readAllStandardOutput();
}

// Encode needs a parent node to append into, so the pair is encoded under a throwaway <value>
// element. Only the typed child is printed, in raw format with no indentation, so the result can
// be compared with the compact strings in the tables.
QString EncodeToText(const Pair& pair) {
  pugi::xml_document doc;
  pugi::xml_node value = doc.append_child("value");
  Encode(pair, value);
  std::ostringstream out;
  value.first_child().print(out, "", pugi::format_raw);
  return QString::fromStdString(out.str());
}

// Wraps the fixture in <value> and hands Decode the wrapper's first child. That child is the typed
// element, the text node for untyped content such as "abc", or an empty node when the content is
// empty. A fixture that is not well-formed XML throws XmlException.
QVariant DecodeText(const QByteArray& valueContent) {
  pugi::xml_document doc;
  const QByteArray xml = "<value>" + valueContent + "</value>";
  if (!doc.load_buffer(xml.constData(), size_t(xml.size()))) throw XmlException(QStringLiteral("fixture"));
  return Decode(doc.first_child().first_child());
}

// Fills a new dictionary in the order the entries are listed, which the key-order encode row and
// the Python struct check depend on.
QVariant Dict(std::initializer_list<std::pair<QString, QVariant>> entries) {
  DictionaryRef dict = NewDictionary();
  for (const auto& [key, value] : entries)
    dict->Value(key, value);
  return QVariant::fromValue(dict);
}

// Builds the date in local time, so the encoded text shows the same clock fields that were passed
// in.
QDateTime Local(int y, int mo, int d, int h, int mi, int s) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

// Produces depth nested arrays whose innermost <value> is empty. For example, depth 2 gives two
// <array><data><value> openings followed by two matching closings.
QString Nested(int depth) {
  QString xml;
  for (int i = 0; i < depth; ++i)
    xml += QStringLiteral("<array><data><value>");
  for (int i = 0; i < depth; ++i)
    xml += QStringLiteral("</value></data></array>");
  return xml;
}

// Wraps one caller-supplied <value> element as the only parameter of a methodResponse.
QString Reply(const QString& valueXml) {
  return QStringLiteral("<?xml version=\"1.0\"?><methodResponse><params><param>") + valueXml +
         QStringLiteral("</param></params></methodResponse>");
}

// Places the two members in the order given, so tests can swap them or pass an empty second
// member.
QString Fault(const QString& first, const QString& second) {
  return QStringLiteral("<methodResponse><fault><value><struct>") + first + second +
         QStringLiteral("</struct></value></fault></methodResponse>");
}

// The two-argument arg() fills both placeholders in one pass, so a '%' in the name is not taken
// for a placeholder for the typed value.
QString Member(const QString& name, const QString& typed) {
  return QStringLiteral("<member><name>%1</name><value>%2</value></member>").arg(name, typed);
}

} // namespace

// Each data-driven slot pairs with a _data slot that supplies its rows. Values are compared
// through ValueText renderings such as "double:12", "[…]" and "{k=…}".
class XmlRpcValuesTest : public QObject {
  Q_OBJECT

  QTemporaryDir _dir;
  // Maps a reply file's base name, with everything from its first dot removed, to the XML that
  // Python wrote. It is filled once in initTestCase and looked up by name in pythonRepliesDecode.
  QMap<QString, QString> _pythonReplies;

private slots:
  // The result of RunPython is ignored here. A missing or failing python3 is caught only by the
  // count check at the end, which requires at least 10 reply files.
  void initTestCase() {
    QVERIFY(_dir.isValid());
    QVERIFY(QDir().mkpath(_dir.filePath("replies")));
    RunPython({QStringLiteral("dumps"), _dir.filePath("replies")});
    const QDir replies(_dir.filePath("replies"));
    for (const QString& name : replies.entryList({QStringLiteral("*.xml")})) {
      QFile file(replies.filePath(name));
      QVERIFY(file.open(QIODevice::ReadOnly));
      _pythonReplies.insert(QFileInfo(name).baseName(), QString::fromUtf8(file.readAll()));
    }
    QVERIFY2(_pythonReplies.size() >= 10, "python3 did not write its replies");
  }

  // An empty expected type means GuessType finds no XML-RPC type. That holds for an invalid
  // variant, a 64-bit integer and a pair; byte arrays count as string.
  void guessType_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("type");
    QTest::newRow("nothing") << QVariant() << "";
    QTest::newRow("array of values") << QVariant(QVariantList{1, "a"}) << "array";
    QTest::newRow("array of integers") << QVariant::fromValue(QList<int>{1, 2}) << "array";
    QTest::newRow("array of texts") << QVariant(QStringList{"a"}) << "array";
    QTest::newRow("boolean") << QVariant(false) << "boolean";
    QTest::newRow("date") << QVariant(Local(2011, 1, 9, 8, 7, 6)) << "dateTime.iso8601";
    QTest::newRow("double") << QVariant(2.5) << "double";
    QTest::newRow("int") << QVariant(7) << "int";
    QTest::newRow("64-bit int has no type") << QVariant(qint64(7)) << "";
    QTest::newRow("text") << QVariant(QStringLiteral("x")) << "string";
    QTest::newRow("bytes") << QVariant(QByteArray("x")) << "string";
    QTest::newRow("dictionary") << Dict({}) << "struct";
    QTest::newRow("map") << QVariant(QVariantMap{{"a", 1}}) << "struct";
    QTest::newRow("pair is no dictionary") << MakePair("int", 1) << "";
  }
  void guessType() {
    QFETCH(QVariant, value);
    QFETCH(QString, type);
    QCOMPARE(GuessType(value), type);
  }

  // A variant that already holds a pair must come back as the very same shared object, which the
  // pointer comparison checks. An invalid variant yields a usable pair with an empty type and an
  // invalid value; the test dereferences it, so it must not be null.
  void variantToPair() {
    const QVariant pair = MakePair(QStringLiteral("i4"), 5);
    QCOMPARE(VariantToPair(pair).get(), pair.value<PairRef>().get());
    const PairRef none = VariantToPair(QVariant());
    QCOMPARE(none->Left, QString());
    QVERIFY(!none->Right.isValid());
  }

  // The double rows expect fixed notation with trailing zeros dropped: 2048.0 gives "2048", 1e21
  // is written out in full, and 1e-30 comes out as "0". Years past 9999 simply widen the field,
  // and control characters become U+FFFD. Base64 text is passed through untouched, and an unknown
  // type name yields an empty element of that name.
  void encode_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("xml");
    QTest::newRow("int") << "int" << QVariant(-42) << "<int>-42</int>";
    QTest::newRow("i4") << "i4" << QVariant(5) << "<i4>5</i4>";
    QTest::newRow("boolean") << "boolean" << QVariant(false) << "<boolean>0</boolean>";
    QTest::newRow("double") << "double" << QVariant(2.5) << "<double>2.5</double>";
    QTest::newRow("double 0.1") << "double" << QVariant(0.1) << "<double>0.1</double>";
    QTest::newRow("double whole") << "double" << QVariant(2048.0) << "<double>2048</double>";
    QTest::newRow("double no exponent")
        << "double" << QVariant(1e21) << "<double>1000000000000000000000</double>";
    QTest::newRow("double 20 places") << "double" << QVariant(1e-30) << "<double>0</double>";
    QTest::newRow("double negative") << "double" << QVariant(-0.5) << "<double>-0.5</double>";
    QTest::newRow("date") << "dateTime.iso8601" << QVariant(Local(2011, 1, 9, 8, 7, 6))
                          << "<dateTime.iso8601>20110109T08:07:06</dateTime.iso8601>";
    QTest::newRow("date after 9999") << "dateTime.iso8601" << QVariant(Local(12345, 1, 2, 3, 4, 5))
                                     << "<dateTime.iso8601>123450102T03:04:05</dateTime.iso8601>";
    QTest::newRow("markup escaped") << "string" << QVariant("a<b & c") << "<string>a&lt;b &amp; c</string>";
    QTest::newRow("control character replaced")
        << "string" << QVariant(QStringLiteral("a\x01z")) << QStringLiteral("<string>a\uFFFDz</string>");
    QTest::newRow("base64 unchanged") << "base64" << QVariant("YWJj\nZGVm") << "<base64>YWJj\nZGVm</base64>";
    QTest::newRow("array")
        << "array" << QVariant(QVariantList{"abc", 7})
        << "<array><data><value><string>abc</string></value><value><int>7</int></value></data></array>";
    QTest::newRow("array with pair") << "array" << QVariant(QVariantList{MakePair("i4", 5)})
                                     << "<array><data><value><i4>5</i4></value></data></array>";
    QTest::newRow("empty array") << "array" << QVariant(QVariantList{}) << "<array><data/></array>";
    QTest::newRow("empty struct") << "struct" << Dict({}) << "<struct/>";
    QTest::newRow("struct keeps key order")
        << "struct" << Dict({{"b", true}, {"a", 1.5}})
        << "<struct><member><name>b</name><value><boolean>1</boolean></value></member>"
           "<member><name>a</name><value><double>1.5</double></value></member></struct>";
    QTest::newRow("unknown type") << "foo" << QVariant(1) << "<foo/>";
  }
  void encode() {
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    QFETCH(QString, xml);
    QCOMPARE(EncodeToText(Pair{type, value}), xml);
  }

  // A null date or struct raises NilObjectException, and a value of the wrong kind raises
  // IllegalCastException. That includes QList<int>, which GuessType still reports as an array.
  void encodeFailures() {
    QVERIFY_THROWS_EXCEPTION(NilObjectException, EncodeToText(Pair{"dateTime.iso8601", QVariant()}));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, EncodeToText(Pair{"struct", QVariant()}));
    QVERIFY_THROWS_EXCEPTION(IllegalCastException, EncodeToText(Pair{"struct", QVariant("x")}));
    QVERIFY_THROWS_EXCEPTION(IllegalCastException,
                             EncodeToText(Pair{"array", QVariant::fromValue(QList<int>{1})}));
    // A dictionary that contains itself must make Encode throw OutOfBoundsException.
    DictionaryRef loop = NewDictionary();
    loop->Value("self", QVariant::fromValue(loop));
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, EncodeToText(Pair{"struct", QVariant::fromValue(loop)}));
    loop->Value("self", QVariant()); // break the cycle
  }

  // The rows pin down lenient decoding. An <int> comes back as a double while an <i4> stays an
  // int. Only "1" is a true boolean, so "true" reads as false. The time zone suffix is dropped and
  // the result is local time. Untyped text and nil give no value, while an empty value gives an
  // empty string. With a duplicate member name the later member wins. Numbers take their leading
  // numeric part and fall back to 0, and newlines inside base64 are ignored.
  void decode_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("expected");
    QTest::newRow("int is double") << QByteArray("<int>12</int>") << "double:12";
    QTest::newRow("empty i4") << QByteArray("<i4></i4>") << "int:0";
    QTest::newRow("boolean word true") << QByteArray("<boolean>true</boolean>") << "bool:false";
    QTest::newRow("boolean 1") << QByteArray("<boolean>1</boolean>") << "bool:true";
    QTest::newRow("date with zone") << QByteArray("<dateTime.iso8601>2011-03-04T09:05:07Z</dateTime.iso8601>")
                                    << "date:2011-03-04T09:05:07 local";
    QTest::newRow("empty string") << QByteArray("<string></string>") << "string:";
    QTest::newRow("entities") << QByteArray("<string>a&lt;b&#65;</string>") << "string:a<bA";
    QTest::newRow("untyped") << QByteArray("abc") << "nothing";
    QTest::newRow("nil") << QByteArray("<nil/>") << "nothing";
    QTest::newRow("empty value") << QByteArray("") << "string:";
    QTest::newRow("empty struct") << QByteArray("<struct></struct>") << "{}";
    QTest::newRow("empty data") << QByteArray("<array><data></data></array>") << "[]";
    QTest::newRow("member with empty value")
        << QByteArray("<struct><member><name>k</name><value></value></member></struct>") << "{k=string:}";
    QTest::newRow("second member wins")
        << QByteArray("<struct><member><name>k</name><value><int>1</int></value></member>"
                      "<member><name>k</name><value><int>2</int></value></member></struct>")
        << "{k=double:2}";
    QTest::newRow("number with trailing letters") << QByteArray("<double> 3.5xyz</double>") << "double:3.5";
    QTest::newRow("no number") << QByteArray("<double>abc</double>") << "double:0";
    QTest::newRow("base64 lines") << QByteArray("<base64>YWJj\nZGVm</base64>") << "bytes:616263646566";
    QTest::newRow("nested") << QByteArray(
                                   "<array><data><value><struct><member><name>a</name><value><array><data>"
                                   "<value><boolean>1</boolean></value></data></array></value></member>"
                                   "</struct></value></data></array>")
                            << "[{a=[bool:true]}]";
  }
  void decode() {
    QFETCH(QByteArray, content);
    QFETCH(QString, expected);
    QCOMPARE(ValueText(DecodeText(content)), expected);
  }

  // Three cases raise NilObjectException: an array without <data>, a member with an empty name,
  // and a member without a value. Nesting two levels past kMaxNesting raises OutOfBoundsException.
  void decodeFailures() {
    QVERIFY_THROWS_EXCEPTION(NilObjectException, DecodeText("<array></array>"));
    QVERIFY_THROWS_EXCEPTION(NilObjectException,
                             DecodeText("<struct><member><name></name><value/></member></struct>"));
    QVERIFY_THROWS_EXCEPTION(NilObjectException,
                             DecodeText("<struct><member><name>k</name></member></struct>"));
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, DecodeText(Nested(kMaxNesting + 2).toUtf8()));
  }

  // Compact and dashed dates both parse. A fraction of a second and a zone offset are dropped
  // rather than applied, so "+01:00" does not shift the 09:05:07 result.
  void dateTexts_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "20110304T09:05:07"
                           << "date:2011-03-04T09:05:07 local";
    QTest::newRow("fraction and offset ignored") << "2011-03-04T09:05:07.25+01:00"
                                                 << "date:2011-03-04T09:05:07 local";
  }
  void dateTexts() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(ValueText(ParseISO8601(text)), expected);
  }

  // An unparseable text gives the current time instead of an invalid date. This covers a date with
  // no time, month 13 and an empty string. The one-hour tolerance keeps the check stable on a slow
  // run.
  void dateTextOfAnotherFormIsNow() {
    for (const QString& text :
         {QStringLiteral("2011-03-04"), QStringLiteral("20111304T09:05:07"), QString()}) {
      const QDateTime parsed = ParseISO8601(text);
      QVERIFY(parsed.isValid());
      QVERIFY(qAbs(parsed.secsTo(QDateTime::currentDateTime())) < 3600);
    }
  }

  // Pads with leading zeros up to the width and never truncates: 12345 at width 4 stays "12345".
  void zeroPad_data() {
    QTest::addColumn<int>("number");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("text");
    QTest::newRow("padded") << 7 << 2 << "07";
    QTest::newRow("year") << 987 << 4 << "0987";
    QTest::newRow("longer kept whole") << 12345 << 4 << "12345";
  }
  void zeroPad() {
    QFETCH(int, number);
    QFETCH(int, width);
    QFETCH(QString, text);
    QCOMPARE(ZeroPad(number, width), text);
  }

  // Even a default message carries a methodName element and an empty <params/>. The output is a
  // single line, allowing at most one trailing newline.
  void newMessageSerializes() {
    const QByteArray text = Message().Serialize();
    QVERIFY(text.contains("<methodCall><methodName"));
    QVERIFY2(text.contains("<params/>"), text.constData());
    QVERIFY(!text.contains('\n') || text.indexOf('\n') == text.size() - 1);
  }

  // AddParam silently skips values whose type cannot be guessed: an invalid variant, a pair and a
  // qint64 are all dropped. QList<int> is guessed as an array but cannot be cast, so it throws.
  void addParamDropsValuesWithoutType() {
    Message message;
    message.AddParam(QVariant());
    message.AddParam(MakePair("int", 1));
    message.AddParam(QVariant(qint64(5)));
    QCOMPARE(message.Params().size(), 0);
    QVERIFY_THROWS_EXCEPTION(IllegalCastException, message.AddParam(QVariant::fromValue(QList<int>{1})));
  }

  // 100 bytes encode to 4 × ceil(100 / 3) = 136 base64 characters. Split into 76-character lines,
  // that gives one full line of 76 and a second line of 60.
  void binaryInLinesOf76() {
    Message message;
    message.AddParam_Binary(QByteArray(100, 'x'));
    const QStringList lines = message.Params().at(0)->Right.toString().split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines.at(0).size(), 76);
    QCOMPARE(lines.at(1).size(), 60);
  }

  // The dictionary is held by reference, so a key added after AddParam still appears in the
  // output. Serializing twice must give identical bytes.
  void sharedDictionaryShowsLaterChange() {
    Message message(QStringLiteral("m"));
    DictionaryRef dict = NewDictionary();
    message.AddParam(QVariant::fromValue(dict));
    dict->Value(QStringLiteral("late"), 1);
    const QByteArray first = message.Serialize();
    QVERIFY(first.contains("<name>late</name>"));
    QCOMPARE(message.Serialize(), first);
  }

  // Both requests are written to files and decoded by Python's xmlrpc.client, which prints one
  // JSON line per file. That makes this a check against an independent parser, not against this
  // codec's own decoder.
  void pythonReadsOurRequests() {
    TestServerSettings settings;
    auto framework = std::make_shared<FenwoldXMLRPCMessage>(QStringLiteral("LogMessage"));
    framework->AddParam(QStringLiteral("subject"));
    Message values(QStringLiteral("Values"));
    // Python must see \x02 as U+FFFD. The quotes, markup characters, newline and non-ASCII letters
    // must come back unchanged.
    values.AddParam(QStringLiteral("a<b & \"c\"\nline\x02 Gr\u00fc\u00dfe"));
    // A null QString still goes out as a string, which Python reports as "str".
    values.AddParam(QString());
    values.AddParam(-42);
    values.AddParam(2048.5);
    values.AddParam(true);
    values.AddParam(Local(2011, 3, 4, 9, 5, 7));
    values.AddParam(Dict({{"b", QVariantList{1, "x"}}, {"a", Dict({})}}));
    // The length argument keeps the embedded zero bytes. Repeated 30 times this gives 120 bytes,
    // which the script reports as hex.
    values.AddParam_Binary(QByteArray("\x00\x01\xfe\xff", 4).repeated(30));
    const QList<std::pair<QString, QByteArray>> files{{"framework.xml", framework->Serialize()},
                                                      {"values.xml", values.Serialize()}};
    QStringList paths;
    for (const auto& [name, bytes] : files) {
      QFile file(_dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(bytes);
      paths << file.fileName();
    }
    // trimmed() removes the final newline, so the split yields exactly one line per file.
    const QList<QByteArray> lines =
        RunPython(QStringList{QStringLiteral("loads")} + paths).trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    const QJsonObject fw = QJsonDocument::fromJson(lines.at(0)).object();
    QCOMPARE(fw["method"].toString(), QStringLiteral("LogMessage"));
    // The framework message is expected to carry three leading parameters ahead of the "subject"
    // added here.
    QCOMPARE(fw["params"].toArray().toVariantList(),
             (QVariantList{"", "company-key-1", "MACHINE-HASH", "subject"}));
    const QJsonObject v = QJsonDocument::fromJson(lines.at(1)).object();
    QCOMPARE(v["types"].toArray().toVariantList(),
             (QVariantList{"str", "str", "int", "float", "bool", "datetime", "dict", "bytes"}));
    const QJsonArray p = v["params"].toArray();
    QCOMPARE(p[0].toString(), QStringLiteral("a<b & \"c\"\nline\uFFFD Gr\u00fc\u00dfe"));
    QCOMPARE(p[1].toString(), QString());
    QCOMPARE(p[2].toInt(), -42);
    QCOMPARE(p[3].toDouble(), 2048.5);
    QCOMPARE(p[4].toBool(), true);
    // Python reports dates as an object holding the compact wire text, so local time must be sent
    // without a zone shift.
    QCOMPARE(p[5].toObject()["date"].toString(), QStringLiteral("20110304T09:05:07"));
    // The struct arrives as a list of name/value pairs, which shows that member order survived the
    // round trip.
    QCOMPARE(QJsonDocument(p[6].toObject()).toJson(QJsonDocument::Compact),
             QByteArray(R"({"struct":[["b",[1,"x"]],["a",{"struct":[]}]]})"));
    QCOMPARE(p[7].toObject()["bytes"].toString(), QString::fromLatin1(QByteArray("0001feff").repeated(30)));
  }

  // The names match the files Python wrote in initTestCase. Integers from Python decode as double
  // here as well.
  void pythonRepliesDecode_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("int") << "int"
                         << "double:12";
    QTest::newRow("negative double") << "negative_double"
                                     << "double:-2.5";
    QTest::newRow("true") << "true"
                          << "bool:true";
    QTest::newRow("empty string") << "empty_string"
                                  << "string:";
    QTest::newRow("markup") << "markup"
                            << "string:a<b & c>d";
    QTest::newRow("unicode") << "unicode" << QStringLiteral("string:Gr\u00fc\u00dfe \u2603");
    QTest::newRow("base64") << "base64"
                            << "bytes:00112233445566778899aabbccddeeff";
    QTest::newRow("date") << "date"
                          << "date:2011-03-04T09:05:07 local";
    QTest::newRow("empty array") << "empty_array"
                                 << "[]";
    QTest::newRow("array") << "array"
                           << "[string:abc,double:7,[double:1.5,bool:false]]";
    QTest::newRow("empty struct") << "empty_struct"
                                  << "{}";
    QTest::newRow("struct")
        << "struct"
        << "{FreeVersion=string:10.3,FreeForceUpdate=bool:true,Nested={n=double:1,list=[string:x]}}";
  }
  // Any call to the failure callback is recorded and fails the row. A name missing from the map
  // yields an empty body.
  void pythonRepliesDecode() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QStringList errors;
    const QVariant value =
        ResponseReader::Read(_pythonReplies.value(name).toUtf8(), [&](int n, const QString& t) {
          errors << QString::number(n) + ':' + t;
          return true;
        });
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join(' ')));
    QCOMPARE(ValueText(value), expected);
  }

  // Each row's outcome joins "code:text" for every failure reported, then "value …" when a valid
  // value is returned. Returning true from the callback stops further reports, which is why the
  // empty body gives only "501:". Fault members are read by position, not by name: "Bad" converts
  // to code 0 and the second member's 4 becomes the text. A fault with an empty text or a single
  // member becomes 500. A code of 1e300 clamps to 2147483647.
  void readReply_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");
    const QString codeFirst =
        Member("faultCode", "<int>42</int>") + Member("faultString", "<string>Go away</string>");
    QTest::newRow("value")
        << Reply("<value><struct>" + Member("a", "<int>1</int>") + "</struct></value>").toUtf8()
        << "value {a=double:1}";
    QTest::newRow("empty body") << QByteArray() << "501:";
    QTest::newRow("plain words") << QByteArray("not xml at all") << "500:";
    QTest::newRow("other root") << QByteArray("<html><body>hi</body></html>") << "500:";
    QTest::newRow("fault") << Fault(codeFirst, {}).toUtf8() << "42:Go away";
    QTest::newRow("fault members by position")
        << Fault(Member("faultString", "<string>Bad</string>"), Member("faultCode", "<int>4</int>")).toUtf8()
        << "0:4";
    QTest::newRow("fault with empty text")
        << Fault(Member("faultCode", "<int>7</int>"), Member("faultString", "<string></string>")).toUtf8()
        << "500:";
    QTest::newRow("fault with one member")
        << Fault(Member("faultCode", "<int>7</int>"), {}).toUtf8() << "500:";
    QTest::newRow("huge fault code")
        << Fault(Member("c", "<int>1e300</int>"), Member("s", "<string>x</string>")).toUtf8()
        << "2147483647:x";
    QTest::newRow("nil") << Reply("<value><nil/></value>").toUtf8() << "500:";
    QTest::newRow("untyped") << Reply("<value>abc</value>").toUtf8() << "500:";
    QTest::newRow("params without param")
        << QByteArray("<methodResponse><params/></methodResponse>") << "500:";
    QTest::newRow("empty response") << QByteArray("<methodResponse/>") << "500:";
    QTest::newRow("empty array element") << Reply("<value><array/></value>").toUtf8() << "500:";
    // Ten thousand levels and a 5 MiB string must both be rejected with 500 rather than returning
    // a value.
    QTest::newRow("deeply nested") << Reply("<value>" + Nested(10000) + "</value>").toUtf8() << "500:";
    QTest::newRow("too large")
        << Reply("<value><string>" + QString(5 * 1024 * 1024, 'x') + "</string></value>").toUtf8() << "500:";
  }
  void readReply() {
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QStringList outcome;
    const QVariant value = ResponseReader::Read(body, [&](int n, const QString& t) {
      outcome << QString::number(n) + ':' + t;
      return true;
    });
    if (value.isValid()) outcome << QStringLiteral("value ") + ValueText(value);
    QCOMPARE(outcome.join(' '), expected);
  }

  // When the callback returns false, reading continues after the 501 for the empty body and then
  // reports 500 as well.
  void handledFailureReadsOn() {
    QStringList outcome;
    ResponseReader::Read({}, [&](int n, const QString&) {
      outcome << QString::number(n);
      return false;
    });
    QCOMPARE(outcome, (QStringList{"501", "500"}));
  }
};

// The test needs no GUI, so it runs under a core application.
QTEST_GUILESS_MAIN(XmlRpcValuesTest)
#include "tst_xmlrpc_values.moc"
