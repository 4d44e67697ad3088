// The device object and the file system of an iPod mounted as a volume.
#include <Exceptions.h>
#include <IDeviceInfo.h>
#include <StandardFileSystem.h>
#include <iPod.h>

#include "TestDevice.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using Progress = QList<QPair<quint64, quint64>>;

namespace {
std::shared_ptr<StandardFileSystem> VolumeFileSystem(const QString& volume) {
  auto fs = std::make_shared<StandardFileSystem>(QStringLiteral("IPod"), QStringLiteral("ipod_control:iTunes:"),
                                                 QStringLiteral("ipod_control:"), QStringLiteral("ipod_control:Artwork:"),
                                                 QStringLiteral("Photos:"));
  fs->DriveLetter = volume;
  return fs;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  QCOMPARE(file.write(bytes), bytes.size());
}
} // namespace

class DeviceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;

private slots:
  void init() { _device = std::make_unique<TestDevice>(); }
  void cleanup() { _device.reset(); }

  void combinePath_data();
  void combinePath();
  void folderLayoutPaths();
  void databasePathConversion();

  void deviceObjectOfVolume();
  void deviceObjectNeedsFileSystem();
  void serialNumbersAreDrawnPerDeviceObject();

  void copyInChunks_data();
  void copyInChunks();
  void copyReplacesExistingTarget();
  void copyOfMissingFileFails();
  void fileExistsAndLength();

  void findsOnlyiPodVolumes();
};

void DeviceTest::combinePath_data() {
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("second");
  QTest::addColumn<QString>("result");
  QTest::newRow("both separators") << "a:" << ":b" << "a:b";
  QTest::newRow("first ends") << "a:" << "b" << "a:b";
  QTest::newRow("second begins") << "a" << ":b" << "a:b";
  QTest::newRow("neither") << "a" << "b" << "a:b";
  QTest::newRow("empty first") << "" << "b" << ":b";
  QTest::newRow("empty second") << "a" << "" << "a:";
  QTest::newRow("both empty") << "" << "" << ":";
}

void DeviceTest::combinePath() {
  QFETCH(QString, first);
  QFETCH(QString, second);
  QFETCH(QString, result);
  QCOMPARE(VolumeFileSystem(QStringLiteral("V"))->CombinePath(first, second), result);
}

void DeviceTest::folderLayoutPaths() {
  const auto fs = VolumeFileSystem(QStringLiteral("V"));
  QCOMPARE(fs->PhotoFolderPath(), QStringLiteral("V:Photos:"));
  QCOMPARE(fs->PhotoDBPath(), QStringLiteral("V:Photos:Photo Database"));
  QCOMPARE(fs->iTunesFolderPath(), QStringLiteral("V:ipod_control:iTunes:"));
  QCOMPARE(fs->CombinePath(fs->PhotoFolderPath(), fs->iPodPathToFileSystemPath(QStringLiteral("a:b"), false)),
           QStringLiteral("V:Photos:a:b"));
}

void DeviceTest::databasePathConversion() {
  const auto fs = VolumeFileSystem(QStringLiteral("V"));
  QCOMPARE(fs->iPodPathToFileSystemPath(QStringLiteral("a:b"), false), QStringLiteral("a:b"));
  QCOMPARE(fs->iPodPathToFileSystemPath(QStringLiteral("a:b"), true), QStringLiteral("V:a:b"));
  QCOMPARE(fs->iPodPathToFileSystemPath(QStringLiteral(":a"), true), QStringLiteral("V::a"));
}

void DeviceTest::deviceObjectOfVolume() {
  QDir(_device->root).mkpath(QStringLiteral("iPod_Control"));
  const auto device = _device->Load();
  QCOMPARE(device->DriveLetter(), QStringLiteral("IPOD"));
  QVERIFY(device->FileSystem()->ParseDbFilesLocally());
  QCOMPARE(device->FileSystem()->iPod.lock(), device);
  QCOMPARE(device->DeviceInfo()->Version(), QStringLiteral("1"));
  QVERIFY(device->DeviceInfo()->SupportedPhotoFormats().empty());
  QVERIFY(device->DeviceInfo()->SupportedArtworkFormats().empty());
  QVERIFY(!device->iTunesDB());
  QVERIFY(!device->Photos());
  QVERIFY_THROWS_EXCEPTION(NilObjectException, device->Tracks());
  QVERIFY_THROWS_EXCEPTION(NilObjectException, device->Playlists());
  QVERIFY_THROWS_EXCEPTION(NilObjectException, device->DatabaseVersion());
}

void DeviceTest::deviceObjectNeedsFileSystem() {
  QVERIFY_THROWS_EXCEPTION(NilObjectException, iPod::Make(nullptr));
}

void DeviceTest::serialNumbersAreDrawnPerDeviceObject() {
  static const QRegularExpression tenCapitals(QStringLiteral("^[A-Z]{10}$"));
  const auto a = _device->Load();
  const auto b = _device->Load();
  QVERIFY2(tenCapitals.match(a->SerialNumber()).hasMatch(), qPrintable(a->SerialNumber()));
  QVERIFY2(tenCapitals.match(b->SerialNumber()).hasMatch(), qPrintable(b->SerialNumber()));
  QVERIFY(a->SerialNumber() != b->SerialNumber());
}

void DeviceTest::copyInChunks_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<Progress>("progress");
  const quint64 chunk = StandardFileSystem::kCopyChunk;
  QTest::newRow("empty") << 0 << Progress{};
  QTest::newRow("one chunk") << int(chunk) << Progress{{chunk, chunk}};
  QTest::newRow("chunk and a byte") << int(chunk + 1)
                                    << Progress{{chunk + 1, chunk}, {chunk + 1, chunk + 1}};
}

void DeviceTest::copyInChunks() {
  QFETCH(int, length);
  QFETCH(Progress, progress);
  QByteArray bytes(length, '\0');
  for (int i = 0; i < length; ++i) bytes[i] = char(i * 7);
  WriteFile(_device->root + QStringLiteral("/file.bin"), bytes);
  const auto fs = VolumeFileSystem(QStringLiteral("IPOD"));
  Progress calls;
  fs->FileCopyProgress = [&](std::uint64_t total, std::uint64_t copied) { calls.append({total, copied}); };
  const FolderItem target(_device->dir.path() + QStringLiteral("/copy.bin"));
  fs->CopyFileFromDevice(QStringLiteral("IPOD:file.bin"), target);
  QFile copy(target.NativePath());
  QVERIFY(copy.open(QIODevice::ReadOnly));
  QCOMPARE(copy.readAll(), bytes);
  QCOMPARE(calls, progress);
}

void DeviceTest::copyReplacesExistingTarget() {
  WriteFile(_device->root + QStringLiteral("/file.bin"), "new");
  WriteFile(_device->dir.path() + QStringLiteral("/copy.bin"), "old contents");
  const FolderItem target(_device->dir.path() + QStringLiteral("/copy.bin"));
  VolumeFileSystem(QStringLiteral("IPOD"))->CopyFileFromDevice(QStringLiteral("IPOD:file.bin"), target);
  QFile copy(target.NativePath());
  QVERIFY(copy.open(QIODevice::ReadOnly));
  QCOMPARE(copy.readAll(), QByteArray("new"));
}

void DeviceTest::copyOfMissingFileFails() {
  const FolderItem target(_device->dir.path() + QStringLiteral("/copy.bin"));
  const auto fs = VolumeFileSystem(QStringLiteral("IPOD"));
  QVERIFY_THROWS_EXCEPTION(IOException, fs->CopyFileFromDevice(QStringLiteral("IPOD:missing.bin"), target));
  QVERIFY_THROWS_EXCEPTION(NilObjectException, fs->CopyFileFromDevice(QStringLiteral("IPOD:no:such.bin"), target));
  QVERIFY(!target.Exists());
  QCOMPARE(QDir(_device->dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void DeviceTest::fileExistsAndLength() {
  WriteFile(_device->root + QStringLiteral("/Some File"), "12345");
  const auto fs = VolumeFileSystem(QStringLiteral("IPOD"));
  QVERIFY(fs->FileExists(QStringLiteral("IPOD:some file")));  // device names ignore case
  QCOMPARE(fs->GetFileLength(QStringLiteral("IPOD:Some File")), 5u);
  QCOMPARE(fs->ReadFileFromDevice(QStringLiteral("IPOD:Some File")), QByteArray("12345"));
  QVERIFY(!fs->FileExists(QStringLiteral("IPOD:nothing")));
  QVERIFY(!fs->FileExists(QStringLiteral("IPOD:..:etc:passwd")));
}

void DeviceTest::findsOnlyiPodVolumes() {
  QTemporaryDir other;
  for (const QString& name : {QStringLiteral("ONE"), QStringLiteral("TWO"), QStringLiteral("DISK")})
    QDir(other.path()).mkpath(name);
  QDir(other.path()).mkpath(QStringLiteral("ONE/iPod_Control"));
  QDir(other.path()).mkpath(QStringLiteral("TWO/iPod_Control"));
  for (const QString& name : {QStringLiteral("ONE"), QStringLiteral("DISK"), QStringLiteral("TWO")})
    Volumes::Register(other.path() + QLatin1Char('/') + name);
  const auto fs = VolumeFileSystem(QString());
  const auto found = fs->GetAllDevices();
  QStringList names;
  for (const auto& device : found) names << device->DriveLetter;
  QCOMPARE(names, (QStringList{"ONE", "TWO"}));
  QVERIFY(found[0] != found[1] && found[0] != fs);
  QCOMPARE(fs->DriveLetter, QString());
  QVERIFY(!fs->GetDeviceByDrive(FolderItem(other.path() + QStringLiteral("/DISK"))));
  for (const QString& name : {QStringLiteral("ONE"), QStringLiteral("DISK"), QStringLiteral("TWO")})
    Volumes::Unregister(other.path() + QLatin1Char('/') + name);
}

QTEST_GUILESS_MAIN(DeviceTest)
#include "DeviceTest.moc"
