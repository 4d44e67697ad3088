// Native records, memory views and the diagnostic log.

#include "AppServices.h"
#include "Exceptions.h"
#include "GlobalPointerAndMemoryBlockMethods.h"
#include "Logger.h"
#include "ManaStructs.h"
#include "MobileDevice.h"

#include <QTemporaryDir>
#include <QtTest>
#include <cstring>

namespace {
// Nine tabs start each name and value line of a log record.
const QString kTabs9 = QString(9, '\t');
const QDateTime kFirstCall(QDate(2011, 3, 5), QTime(9, 7, 3));

// The text as the log writes it when encryption is on.
QString Shift(const QString& text) {
  return Logger::ShiftString(text);
}
} // namespace

class TestRecords : public QObject {
  Q_OBJECT

  QTemporaryDir _home;
  std::unique_ptr<StandInApp> _app;

  // Returns the whole log as text, or "<missing>" when the file can't be opened, so an absent log
  // fails comparisons visibly.
  QString ReadLog() {
    QFile file(Logger::mLocation.NativePath());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString("<missing>");
  }

private slots:
  void initTestCase() {
    // Pointing HOME and XDG_CONFIG_HOME into the temporary folder puts the log's Desktop folder
    // there, not in the real home.
    qputenv("HOME", _home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (_home.path() + "/.config").toUtf8());
    QDir(_home.path()).mkpath("Desktop");
    _app = std::make_unique<StandInApp>(FolderItem(_home.path() + "/data"));
    SetApp(_app.get());
    // Every log name and time stamp below reads this fixed clock.
    Logger::Clock = [] { return kFirstCall; };
  }

  void cleanupTestCase() { SetApp(nullptr); }

  // Each test starts with no location, logging and encryption off, and an empty Desktop. So the
  // location is fixed afresh by the test's first log call.
  void init() {
    Logger::mLocation = FolderItem();
    Logger::mLoggingOn = false;
    Logger::mEncryptionOn = false;
    QDir(_home.path() + "/Desktop").removeRecursively();
    QDir(_home.path()).mkpath("Desktop");
  }

  void ptr2StringStopsAtZeroOrLimit_data() {
    QTest::addColumn<QByteArray>("memory");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("empty") << QByteArray(1, '\0') << QByteArray();
    // 256 bytes followed by a zero come back whole, while 300 bytes with no zero stop after 257
    // bytes. The bytes are returned as they are, not decoded.
    QTest::newRow("256 then zero") << QByteArray(256, 'a') + QByteArray(1, '\0') << QByteArray(256, 'a');
    QTest::newRow("longer than the limit") << QByteArray(300, 'b') << QByteArray(257, 'b');
    QTest::newRow("bytes as they stand") << QByteArray("J\xc3\xbcrgen\0x", 9) << QByteArray("J\xc3\xbcrgen");
  }

  void ptr2StringStopsAtZeroOrLimit() {
    QFETCH(QByteArray, memory);
    QFETCH(QByteArray, expected);
    QCOMPARE(ManaStructs::Ptr2String(reinterpret_cast<std::intptr_t>(memory.constData())), expected);
  }

  void deviceRecordCopiesEveryByte() {
    // The area is filled with a byte pattern derived from position, i*7+1 wrapped to a byte, so
    // any misplaced byte shows.
    QByteArray area(AMDevice::kSize, '\0');
    for (int i = 0; i < area.size(); ++i)
      area[i] = char(i * 7 + 1);
    const AMDevice device = ManaStructs::Ptr2AMDevice(reinterpret_cast<std::intptr_t>(area.constData()));
    // A round trip without swapping gives back every byte of the area.
    QCOMPARE(device.ToBytes(false), area);
    std::uint32_t word36 = 0;
    std::memcpy(&word36, area.constData() + 36, 4);
    // word36 is read from bytes 36 to 39 in host order.
    QCOMPARE(device.word36, word36);
    // Index 48 of unknown4 is byte 96, and unknown5 starts at byte 97. So unknown4 begins at byte
    // 48 and ends right before unknown5.
    QCOMPARE(device.unknown4.At(48), std::uint8_t(area[96]));
    QCOMPARE(device.unknown5.At(0), std::uint8_t(area[97]));
    // Swapping touches the five words only.
    const AMDevice swapped = AMDevice::FromBytes(area, true);
    // Swapping reverses the bytes of the words but leaves array fields untouched. Swapping again
    // on the way out restores the original area.
    QCOMPARE(swapped.word16, __builtin_bswap32(device.word16));
    QCOMPARE(swapped.unknown0.At(3), device.unknown0.At(3));
    QCOMPARE(swapped.ToBytes(true), area);
    // An area of 104 bytes is too short: FromBytes throws rather than reading past the end.
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, AMDevice::FromBytes(area.left(104), false));
  }

  // Field 0, 2 or 4 picks unknown0, unknown2 or unknown4. unknown0 takes indexes 0 to 15, unknown4
  // takes 0 to 48, and a negative index is refused.
  void arrayFieldBounds_data() {
    QTest::addColumn<int>("field");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("fits");
    QTest::newRow("unknown0 15") << 0 << 15 << true;
    QTest::newRow("unknown0 16") << 0 << 16 << false;
    QTest::newRow("unknown4 48") << 4 << 48 << true;
    QTest::newRow("unknown4 49") << 4 << 49 << false;
    QTest::newRow("unknown2 -1") << 2 << -1 << false;
  }

  void arrayFieldBounds() {
    QFETCH(int, field);
    QFETCH(int, index);
    QFETCH(bool, fits);
    AMDevice device;
    const QByteArray before = device.ToBytes(false);
    auto set = [&] {
      if (field == 0)
        device.unknown0.Set(index, 0xAB);
      else if (field == 2)
        device.unknown2.Set(index, 0xAB);
      else
        device.unknown4.Set(index, 0xAB);
    };
    // An index in range changes the record. One out of range throws and leaves every byte as it
    // was.
    if (fits) {
      set();
      QVERIFY(device.ToBytes(false) != before);
    } else {
      QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, set());
      QCOMPARE(device.ToBytes(false), before);
    }
  }

  void callbackRecordFromBytes() {
    // The eight bytes form two words. Read unswapped, they give handle 0x04030201 and code 2;
    // swapped, the code reads 0x02000000.
    const QByteArray bytes("\x01\x02\x03\x04\x02\x00\x00\x00", 8);
    const auto plain = AMDeviceNotificationCallbackInfo::FromBytes(bytes, false);
    QCOMPARE(plain.deviceHandle, 0x04030201u);
    QCOMPARE(plain.messageCode, 2u);
    QCOMPARE(AMDeviceNotificationCallbackInfo::FromBytes(bytes, true).messageCode, 0x02000000u);
  }

  // Both memory-block views over one address read the same bytes. UInt32Value(1) reads four bytes
  // starting at offset 1 in each view.
  void bothViewsReadTheSameBytes() {
    const QByteArray bytes("\x10\x20\x30\x40\x50", 5);
    const auto address = reinterpret_cast<std::intptr_t>(bytes.constData());
    const auto a = GlobalPointerAndMemoryBlockMethods::GetMemoryBlock(address);
    const auto b = GlobalPointerAndMemoryBlockMethods::PtrToMemoryBlock(address);
    QCOMPARE(a.UInt32Value(1), b.UInt32Value(1));
    QCOMPARE(a.StringValue(0, 5), bytes);
    QCOMPARE(b.UInt8Value(4), std::uint8_t(0x50));
  }

  void stringToCStringKeepsLowByte() {
    // Each character keeps only its low byte, so character 0x141 becomes 0x41, "A". An empty
    // string gives no bytes.
    QCOMPARE(MobileDevice::StringToCString(QString("Key") + QChar(0x141)), QByteArray("KeyA"));
    QCOMPARE(MobileDevice::StringToCString(QString()), QByteArray());
  }

  void logFileNamedByFirstCall() {
    // The first WriteLog fixes the location even though logging is off.
    Logger::WriteLog("E", false, QVariantList{});
    // The name is built from the clock's fields, with hour, minute and second unpadded.
    QCOMPARE(Logger::mLocation.Name(), QString("10.2.0-10.2-2011-03-05-9-7-3-Log.txt"));
    QCOMPARE(Logger::mLocation.Parent().AbsolutePath(), QDir(_home.path() + "/Desktop").absolutePath());
    // Off: the location is fixed, nothing is written.
    QVERIFY(!Logger::mLocation.Exists());
  }

  void recordLayout_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<QVariantList>("values");
    QTest::addColumn<QString>("body");
    // A record is a head line, then one line per name and value pair, then a blank line. A pair is
    // nine tabs, the name in brackets, a tab and the value. A trailing name without a value gets
    // an empty value, and text is written with no escaping.
    QTest::newRow("no values") << false << QVariantList{} << "\n";
    QTest::newRow("one pair") << false << QVariantList{"conn", 5} << kTabs9 + "(conn)\t5\n\n";
    QTest::newRow("odd count") << false << QVariantList{"conn", 5, "ret"}
                               << kTabs9 + "(conn)\t5\n" + kTabs9 + "(ret)\t\n";
    QTest::newRow("error flag") << true << QVariantList{"ret", -1} << kTabs9 + "(ret)\t-1\n\n";
    QTest::newRow("texts unescaped") << false << QVariantList{"path", "a\tb\nc", "ret", true}
                                     << kTabs9 + "(path)\ta\tb\nc\n" + kTabs9 + "(ret)\ttrue\n\n";
  }

  void recordLayout() {
    QFETCH(bool, error);
    QFETCH(QVariantList, values);
    QFETCH(QString, body);
    // Logging is on and init cleared the location, so this write fixes the location and creates
    // the file.
    Logger::mLoggingOn = true;
    Logger::WriteLog("MobileDevice.AFCConnectionClose", error, values);
    const QString head =
        QString("2011-03-05 09:07:03\t%1\tMobileDevice.AFCConnectionClose\n").arg(error ? "ERROR" : "");
    QCOMPARE(ReadLog(), head + body);

    // With encryption on, the same record comes out shifted, with two extra tabs before its body.
    Logger::mEncryptionOn = true;
    // The plain record is removed so the encrypted one is compared on its own.
    QFile::remove(Logger::mLocation.NativePath());
    Logger::WriteLog("MobileDevice.AFCConnectionClose", error, values);
    QCOMPARE(ReadLog(), Shift(head) + Shift("\t\t" + body));
  }

  void textRecordAndAppending() {
    Logger::mLoggingOn = true;
    // SetLocation fixes the path without writing anything, so the test can place a file there
    // first.
    Logger::SetLocation();
    QFile existing(Logger::mLocation.NativePath());
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("kept\n");
    existing.close();
    // A single text value is written as two tabs and the text, not as a pair. The existing content
    // is kept and the record is appended after it.
    Logger::WriteLog("MobileDevice.DllNotInstalledMessage", true, QString("Dll Does Not Exist"));
    const QString record =
        "2011-03-05 09:07:03\tERROR\tMobileDevice.DllNotInstalledMessage\n\t\tDll Does Not Exist\n\n";
    QCOMPARE(ReadLog(), "kept\n" + record);
    // A log deleted while running comes back, empty, under the same name.
    QVERIFY(QFile::remove(Logger::mLocation.NativePath()));
    Logger::WriteLog("MobileDevice.DllNotInstalledMessage", true, QString("Dll Does Not Exist"));
    QCOMPARE(ReadLog(), record);
  }

  void shiftKeepsLength_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("controls") << QString("\t\n");
    QTest::newRow("beyond ascii") << QString::fromUtf8("J\xc3\xbcrgen \xf0\x9f\x93\xb1");
  }

  // Each code point is raised by kShift, so the count of code points stays the same, even for
  // characters beyond the basic plane.
  void shiftKeepsLength() {
    QFETCH(QString, text);
    const QList<uint> in = text.toUcs4();
    const QList<uint> out = Logger::ShiftString(text).toUcs4();
    QCOMPARE(out.size(), in.size());
    for (qsizetype i = 0; i < in.size(); ++i)
      QCOMPARE(out[i], in[i] + uint(Logger::kShift));
  }
};

QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
