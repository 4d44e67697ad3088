// The preferences file and the framework's markers, against real files in a
// temporary data folder, and read back by a second process.
#include "AppServices.h"
#include "BDictionary.h"
#include "BPrefs.h"
#include "FWSPrefs.h"
#include "Settings.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// QByteArray::fromHex skips characters that are not hex digits, so the space inside EulaBody is
// ignored.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

QByteArray ReadFile(const FolderItem& f) {
  QFile file(f.NativePath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteFile(const FolderItem& f, const QByteArray& bytes) {
  QFile file(f.NativePath());
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

// A body appended after each header in acceptsHeaders, so whether the EULA reads as accepted rests
// on the header alone.
const QByteArray EulaBody = Hex("005B0000000A000000140008080001004575 6C61000B01");
} // namespace

class TestPrefs : public QObject {
  Q_OBJECT
public:
  explicit TestPrefs(QString self) : _self(std::move(self)) {}

private slots:
  void init();
  void cleanup();
  void firstStartHasNoMarkersAndWritesNothing();
  void markedEulaIsReadBackByANewProcess();
  void markersCountByPresenceOnly();
  void acceptsHeaders_data();
  void acceptsHeaders();
  void damagedFileIsSetAsideAndStartsEmpty_data();
  void damagedFileIsSetAsideAndStartsEmpty();
  void unstorableValueLeavesTheFileAlone();
  void saveBeforeLoadFails();
  void twoSavesLoadToTheSameStore();
  void versionCodePacksItsFields_data();
  void versionCodePacksItsFields();
  void seedComesFromTheSettingsFile();
  void runOnlyFlagStartsFalse();
  void applicationSeedReplacesTheDefault();

private:
  FolderItem Prefs() const { return FolderItem(_dir->path()).Child("Prefs"); }
  // Stands for a new start of the program within this process. After it, markers are read from the
  // file again, which markersCountByPresenceOnly and twoSavesLoadToTheSameStore depend on.
  void Restart() { FWSPrefs::ResetForNewRun(); }

  QString _self;
  std::unique_ptr<QTemporaryDir> _dir;
  std::unique_ptr<StandInApp> _app;
  QStringList _problems;
};

// Each test gets its own temporary folder for both the settings file and the application folder.
// Restart then drops whatever the previous test left loaded.
void TestPrefs::init() {
  _dir = std::make_unique<QTemporaryDir>();
  Settings::SetFilePath(_dir->filePath("Snapwick.ini"));
  _app = std::make_unique<StandInApp>(FolderItem(_dir->path()));
  SetApp(_app.get());
  _problems.clear();
  BPrefs::SetProblemLog([this](const QString& t) { _problems << t; });
  Restart();
}

// Undoes init in reverse order. The application pointer is cleared before its object is destroyed,
// and resetting the folder deletes every file the test wrote.
void TestPrefs::cleanup() {
  Restart();
  BPrefs::SetProblemLog({});
  SetApp(nullptr);
  _app.reset();
  _dir.reset();
}

void TestPrefs::firstStartHasNoMarkersAndWritesNothing() {
  QVERIFY(!FWSPrefs::IsEulaAccepted());
  QVERIFY(!FWSPrefs::IsFeedbackSubmitted());
  QVERIFY(!Prefs().Exists());
  QCOMPARE(BPrefs::PreferenceFileName, QString("Prefs"));
}

void TestPrefs::markedEulaIsReadBackByANewProcess() {
  FWSPrefs::MarkEulaAgreed();
  const QByteArray file = ReadFile(Prefs());
  // The file starts with a 9-byte header, and the remainder is a whole multiple of 8 bytes long.
  QCOMPARE(file.left(9).toHex(' '), QByteArray("42 50 72 65 66 73 01 00 80"));
  QCOMPARE((file.size() - 9) % 8, 0);

  // The child shares no memory with this process, so what it prints can only come from the file on
  // disk.
  QProcess child;
  child.start(_self, {"--read-markers", _dir->path()});
  QVERIFY(child.waitForFinished(20000));
  QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("Eula=1 Feedback=0 app_vers=42074880"));
  QVERIFY(_problems.isEmpty());
}

void TestPrefs::markersCountByPresenceOnly() {
  FWSPrefs::Initialize();
  // The EULA key is stored with the value false, yet after a restart it still counts as accepted:
  // presence is the marker. The stored app_vers matches AppVersionCode().
  BPrefs::SetValue(FWSPrefs::EulaKey, false);
  BPrefs::Save();
  Restart();
  QVERIFY(FWSPrefs::IsEulaAccepted());
  QCOMPARE(BPrefs::Value("app_vers"), QVariant(BPrefs::AppVersionCode()));
}

void TestPrefs::acceptsHeaders_data() {
  QTest::addColumn<QByteArray>("header");
  QTest::addColumn<bool>("accepted");
  // Each header is 9 bytes. Per the row names, versions 0x0100 to 0x7FFF are read and 0x00FF and
  // 0x8000 are not. A changed leading part is refused, and a flag byte of 0x7F reads as plain.
  QTest::newRow("version 0x0100 plain") << Hex("42507265667301" "00" "00") << true;
  QTest::newRow("version 0x0101") << Hex("42507265667301" "01" "00") << true;
  QTest::newRow("version 0x0200") << Hex("42507265667302" "00" "00") << true;
  QTest::newRow("version 0x7FFF") << Hex("4250726566737F" "FF" "00") << true;
  QTest::newRow("flag 0x7F reads plain") << Hex("42507265667301" "00" "7F") << true;
  QTest::newRow("version 0x00FF") << Hex("42507265667300" "FF" "00") << false;
  QTest::newRow("version 0x8000") << Hex("42507265667380" "00" "00") << false;
  QTest::newRow("wrong magic") << Hex("42507265667401" "00" "00") << false;
}

void TestPrefs::acceptsHeaders() {
  QFETCH(QByteArray, header);
  QFETCH(bool, accepted);
  WriteFile(Prefs(), header + EulaBody);
  QCOMPARE(FWSPrefs::IsEulaAccepted(), accepted);  // UseEncryption is on; the flag alone decides
  QCOMPARE(Prefs().Exists(), accepted);
}

void TestPrefs::damagedFileIsSetAsideAndStartsEmpty_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::newRow("empty file") << QByteArray();
  QTest::newRow("cut inside the header") << Hex("4250726566730100");
  QTest::newRow("no body") << Hex("425072656673010000");
  QTest::newRow("body without a dictionary") << Hex("42507265667301000001020304");
  // Carries the 0x80 flag byte that a freshly saved file also has, but thirteen body bytes are not
  // a multiple of 8.
  QTest::newRow("enciphered body of the wrong length") << (Hex("425072656673010080") + QByteArray(13, 'x'));
  QTest::newRow("damaged offsets") << Hex("425072656673010000" "005B0000000A00000100" "000200000001");
}

// An unreadable file is reported once and renamed to Prefs.damaged with its bytes unchanged, and
// the store starts empty. A later MarkEulaAgreed writes a fresh Prefs that survives a restart.
void TestPrefs::damagedFileIsSetAsideAndStartsEmpty() {
  QFETCH(QByteArray, file);
  WriteFile(Prefs(), file);
  QVERIFY(!FWSPrefs::IsEulaAccepted());
  QCOMPARE(_problems.size(), 1);
  QVERIFY(!Prefs().Exists());
  QCOMPARE(ReadFile(FolderItem(_dir->path()).Child("Prefs.damaged")), file);
  FWSPrefs::MarkEulaAgreed();
  Restart();
  QVERIFY(FWSPrefs::IsEulaAccepted());
}

void TestPrefs::unstorableValueLeavesTheFileAlone() {
  FWSPrefs::MarkEulaAgreed();
  const QByteArray before = ReadFile(Prefs());
  // 2^40 does not fit what the file can hold, so Save throws. The file keeps its earlier bytes and
  // the value stays in memory.
  BPrefs::SetValue("big", qint64(1) << 40);
  QVERIFY_THROWS_EXCEPTION(IllegalCastException, BPrefs::Save());
  QCOMPARE(ReadFile(Prefs()), before);
  QVERIFY(BPrefs::HasKey("big"));
}

void TestPrefs::saveBeforeLoadFails() {
  QVERIFY_THROWS_EXCEPTION(RuntimeException, BPrefs::Save());
  QVERIFY(!Prefs().Exists());
}

void TestPrefs::twoSavesLoadToTheSameStore() {
  FWSPrefs::MarkFeedbackSent();
  FWSPrefs::MarkFeedbackSent();
  Restart();
  QVERIFY(FWSPrefs::IsFeedbackSubmitted());
  QVERIFY(!FWSPrefs::IsEulaAccepted());
  QCOMPARE(BPrefs::Value("Feedback"), QVariant(true));
}

void TestPrefs::versionCodePacksItsFields_data() {
  QTest::addColumn<QList<int>>("parts");
  QTest::addColumn<QByteArray>("code");
  QTest::newRow("1.2.3 final") << QList<int>{1, 2, 3, 3, 0} << Hex("00420F00");
  QTest::newRow("10.2.0 final") << QList<int>{10, 2, 0, 3, 0} << Hex("02820300");
  QTest::newRow("minor spills into major") << QList<int>{0, 64, 0, 0, 0} << Hex("00400000");
  QTest::newRow("wraps at 32 bits") << QList<int>{1024, 0, 0, 0, 1} << Hex("00000001");
}

// The cast to quint32 keeps a negative code from printing with a minus sign. rightJustified
// restores the leading zeros that QByteArray::number drops, so the text matches toHex of the four
// expected bytes.
void TestPrefs::versionCodePacksItsFields() {
  QFETCH(QList<int>, parts);
  QFETCH(QByteArray, code);
  const std::int32_t c = BPrefs::AppVersionCode(parts[0], parts[1], parts[2], parts[3], parts[4]);
  QCOMPARE(QByteArray::number(quint32(c), 16).rightJustified(8, '0'), code.toHex());
}

void TestPrefs::seedComesFromTheSettingsFile() {
  // Without an argument, the key comes from the settings seed when that is non-empty, otherwise
  // from the built-in seed. Setting the seed back to empty text returns the built-in key.
  const QByteArray builtIn = BPrefs::GenerateKey();
  QCOMPARE(builtIn.size(), 73);
  Settings::SetValue(BPrefs::CipherSeedSetting, "another seed");
  QCOMPARE(BPrefs::GenerateKey(), BPrefs::GenerateKey("another seed"));
  QVERIFY(BPrefs::GenerateKey() != builtIn);
  Settings::SetValue(BPrefs::CipherSeedSetting, "");
  QCOMPARE(BPrefs::GenerateKey(), builtIn);
}

void TestPrefs::runOnlyFlagStartsFalse() {
  // Restart sets this flag back to false even after a save, so it is not read from the file.
  FWSPrefs::IsComputerInformationCreated = true;
  FWSPrefs::MarkEulaAgreed();
  Restart();
  QVERIFY(!FWSPrefs::IsComputerInformationCreated);
}

void TestPrefs::applicationSeedReplacesTheDefault() {
  // The application's seed keys this run. After Restart the default seed is back and cannot read
  // the file, which is reported as one problem.
  FWSPrefs::SetProgramEncryptionSeedSource([] { return QStringLiteral("the application's own seed"); });
  FWSPrefs::MarkEulaAgreed();
  QCOMPARE(BPrefs::SeedKey, QString("the application's own seed"));
  Restart();
  QVERIFY(!FWSPrefs::IsEulaAccepted());  // the default seed cannot read it
  QCOMPARE(_problems.size(), 1);
}

// The second process of markedEulaIsReadBackByANewProcess.
static int ReadMarkers(const QString& folder) {
  // Runs in the child started by markedEulaIsReadBackByANewProcess. It points the application and
  // settings at the parent's folder, prints both markers as 0 or 1 with the stored app_vers, and
  // always returns 0.
  StandInApp app{FolderItem(folder)};
  SetApp(&app);
  Settings::SetFilePath(folder + "/Snapwick.ini");
  const bool eula = FWSPrefs::IsEulaAccepted();
  const bool feedback = FWSPrefs::IsFeedbackSubmitted();
  printf("Eula=%d Feedback=%d app_vers=%d\n", eula, feedback, BPrefs::Value("app_vers").toInt());
  SetApp(nullptr);
  return 0;
}

int main(int argc, char** argv) {
  QCoreApplication a(argc, argv);
  // Exactly two arguments starting with --read-markers select the child's role; any other command
  // line runs the tests.
  if (argc == 3 && QByteArray(argv[1]) == "--read-markers") return ReadMarkers(QString::fromLocal8Bit(argv[2]));
  TestPrefs t(QCoreApplication::applicationFilePath());
  return QTest::qExec(&t, argc, argv);
}
#include "tst_prefs.moc"
