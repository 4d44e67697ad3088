// The device object and the file system of an iPod mounted as a volume.
#include "BindingWays.h"
#include "PrivateMounts.h"
#include "ReadEveryWay.h"
#include "TestDevice.h"

#include <Exceptions.h>
#include <IDeviceInfo.h>
#include <QFile>
#include <QLocalServer>
#include <QRegularExpression>
#include <QTest>
#include <StandardFileSystem.h>
#include <iPod.h>
#include <sys/stat.h>

using Progress = QList<QPair<quint64, quint64>>;

namespace {
// A file system bound to no volume, for its paths alone.
std::shared_ptr<StandardFileSystem> VolumeFileSystem(const QString& volume) {
  // The folders are given as colon paths and no volume is bound; setting DriveLetter afterwards
  // makes every full path begin with the volume's name.
  auto fs = std::make_shared<StandardFileSystem>(QStringLiteral("IPod"), QStringLiteral("ipod_control:iTunes:"),
                                                 QStringLiteral("ipod_control:"), QStringLiteral("ipod_control:Artwork:"),
                                                 QStringLiteral("Photos:"));
  fs->DriveLetter = volume;
  return fs;
}

// The file system of the volume at `root`.
std::shared_ptr<StandardFileSystem> BoundFileSystem(const QString& root) {
  // The same folders, but the FolderItem of root binds the file system to the volume there.
  return std::make_shared<StandardFileSystem>(
      FolderItem(root), QStringLiteral("IPod"), QStringLiteral("ipod_control:iTunes:"),
      QStringLiteral("ipod_control:"), QStringLiteral("ipod_control:Artwork:"), QStringLiteral("Photos:"));
}

// QVERIFY and QCOMPARE return only from this helper, so the calling test goes on after a failure
// here, with the failure recorded.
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
  // Each test gets a fresh TestDevice. cleanup drops it and then clears every registered volume,
  // so registrations do not carry into the next test.
  void init() { _device = std::make_unique<TestDevice>(); }
  void cleanup() {
    _device.reset();
    Volumes::ClearRegistered();
  }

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
  void onlyRegularFilesAreRead_data();
  void onlyRegularFilesAreRead();
  void copyStopsWhereAsked_data();
  void copyStopsWhereAsked();
  void copyKeepsHoles();
  void fileExistsAndLength();

  void findsOnlyiPodVolumes();

  void boundToTheVolumeFound_data();
  void boundToTheVolumeFound();
};

// Exactly one colon joins the parts: a separator on either side is not doubled, and empty parts
// still get one colon.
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
  // Every path starts with "V:" from DriveLetter.
  QCOMPARE(fs->PhotoFolderPath(), QStringLiteral("V:Photos:"));
  QCOMPARE(fs->PhotoDBPath(), QStringLiteral("V:Photos:Photo Database"));
  QCOMPARE(fs->iTunesFolderPath(), QStringLiteral("V:ipod_control:iTunes:"));
  QCOMPARE(fs->CombinePath(fs->PhotoFolderPath(), fs->iPodPathToFileSystemPath(QStringLiteral("a:b"), false)),
           QStringLiteral("V:Photos:a:b"));
}

// With true, the drive name and a colon are put in front; a leading colon in the device path
// stays, giving "V::a".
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
  // The file system's weak pointer back to its device locks to the very object that was loaded.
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
  // Two loads of the same volume must each give ten capital letters, and the two serials must
  // differ.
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
  // Each chunk reports (total, copied so far); an empty file reports nothing, and chunk + 1 bytes
  // reports twice, the second time with the single last byte.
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
  // The i*7 pattern makes a chunk that is shifted or out of order show up as a mismatch.
  for (int i = 0; i < length; ++i) bytes[i] = char(i * 7);
  WriteFile(_device->root + QStringLiteral("/file.bin"), bytes);
  const auto fs = BoundFileSystem(_device->root);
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
  // The target starts longer than the source, so only a full replacement leaves exactly "new".
  WriteFile(_device->dir.path() + QStringLiteral("/copy.bin"), "old contents");
  const FolderItem target(_device->dir.path() + QStringLiteral("/copy.bin"));
  BoundFileSystem(_device->root)->CopyFileFromDevice(QStringLiteral("IPOD:file.bin"), target);
  QFile copy(target.NativePath());
  QVERIFY(copy.open(QIODevice::ReadOnly));
  QCOMPARE(copy.readAll(), QByteArray("new"));
}

void DeviceTest::copyOfMissingFileFails() {
  const FolderItem target(_device->dir.path() + QStringLiteral("/copy.bin"));
  const auto fs = BoundFileSystem(_device->root);
  // A missing file throws IOException, and a path through a missing folder throws
  // NilObjectException; neither leaves the target or any other file, hidden ones included, in the
  // folder.
  QVERIFY_THROWS_EXCEPTION(IOException, fs->CopyFileFromDevice(QStringLiteral("IPOD:missing.bin"), target));
  QVERIFY_THROWS_EXCEPTION(NilObjectException, fs->CopyFileFromDevice(QStringLiteral("IPOD:no:such.bin"), target));
  QVERIFY(!target.Exists());
  QCOMPARE(QDir(_device->dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{});
}

void DeviceTest::onlyRegularFilesAreRead_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("told");
  QTest::newRow("named pipe") << "pipe"
                              << "is a named pipe";
  // Never followed: a device file is a regular file, and a link is none.
  QTest::newRow("link to a named pipe") << "link"
                                        << "is a symbolic link";
  QTest::newRow("folder") << "folder"
                          << "is a folder";
  QTest::newRow("socket") << "socket"
                          << "is a socket";
}

// Refused before any open that could wait: a pipe without a writer would block forever.
void DeviceTest::onlyRegularFilesAreRead() {
  QFETCH(QString, kind);
  QFETCH(QString, told);
  const QString path = _device->root + QStringLiteral("/odd");
  const QByteArray native = QFile::encodeName(path);
  // The server lives for the whole test, so the socket file exists while both reads are tried.
  QLocalServer socket;
  if (kind == "pipe") QCOMPARE(::mkfifo(native.constData(), 0600), 0);
  if (kind == "link") {
    // odd is a relative link to the pipe odd.pipe, so following it would reach the pipe.
    QCOMPARE(::mkfifo(QFile::encodeName(path + ".pipe").constData(), 0600), 0);
    QVERIFY(QFile::link(QStringLiteral("odd.pipe"), path));
  }
  if (kind == "folder") QVERIFY(QDir().mkpath(path));
  if (kind == "socket") QVERIFY(socket.listen(path));
  const auto fs = BoundFileSystem(_device->root);
  const FolderItem target(_device->dir.path() + QStringLiteral("/copy.bin"));
  // Both the copy and the whole-file read must refuse, each with an IOException; QFAIL is reached
  // only if one of them returns.
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      if (attempt == 0)
        fs->CopyFileFromDevice(QStringLiteral("IPOD:odd"), target);
      else
        fs->ReadFileFromDevice(QStringLiteral("IPOD:odd"));
      QFAIL("a file that is no regular file was read");
    } catch (const IOException& e) {
      // Named by its path on the computer, never by the device's colon path.
      QVERIFY2(e.Message.contains(told) &&
                   e.Message.contains(QStringLiteral("\"%1/odd\"").arg(_device->root)) &&
                   !e.Message.contains(QLatin1String("IPOD:")),
               qPrintable(e.Message));
    }
  }
  // A refused copy must not have created the target.
  QVERIFY(!target.Exists());
}

// maxLength caps the bytes copied: 0 gives an empty file and anything past the length copies the
// whole file.
void DeviceTest::copyStopsWhereAsked_data() {
  QTest::addColumn<int>("length");
  QTest::addColumn<qint64>("maxLength");
  QTest::addColumn<int>("copied");
  QTest::newRow("first part") << 1000 << qint64(300) << 300;
  QTest::newRow("nothing") << 1000 << qint64(0) << 0;
  QTest::newRow("beyond the end") << 1000 << qint64(5000) << 1000;
  QTest::newRow("chunk and a byte, up to the chunk")
      << int(StandardFileSystem::kCopyChunk + 1) << qint64(StandardFileSystem::kCopyChunk)
      << int(StandardFileSystem::kCopyChunk);
}

void DeviceTest::copyStopsWhereAsked() {
  QFETCH(int, length);
  QFETCH(qint64, maxLength);
  QFETCH(int, copied);
  QByteArray bytes(length, '\0');
  for (int i = 0; i < length; ++i)
    bytes[i] = char(i * 13);
  WriteFile(_device->root + QStringLiteral("/file.bin"), bytes);
  const FolderItem target(_device->dir.path() + QStringLiteral("/copy.bin"));
  BoundFileSystem(_device->root)
      ->CopyFileFromDevice(QStringLiteral("IPOD:file.bin"), target, static_cast<std::uint64_t>(maxLength));
  QFile copy(target.NativePath());
  QVERIFY(copy.open(QIODevice::ReadOnly));
  QCOMPARE(copy.readAll(), bytes.left(copied));
}

// The file is 4 GiB long with 6 bytes written at 2 GiB. If the source itself holds more than 1 MiB
// of 512-byte blocks, its file system keeps no holes and the test is skipped; otherwise the copy
// must keep the full length within the same 1 MiB.
void DeviceTest::copyKeepsHoles() {
  const QString path = _device->root + QStringLiteral("/sparse.bin");
  {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(std::int64_t{1} << 32));
    QVERIFY(file.seek(std::int64_t{1} << 31));
    QCOMPARE(file.write("middle"), 6);
  }
  struct stat st {};
  QCOMPARE(::stat(QFile::encodeName(path).constData(), &st), 0);
  if (st.st_blocks * 512 > (1 << 20)) QSKIP("the test folder's file system does not keep holes");
  const FolderItem target(_device->dir.path() + QStringLiteral("/copy.bin"));
  BoundFileSystem(_device->root)->CopyFileFromDevice(QStringLiteral("IPOD:sparse.bin"), target);
  QCOMPARE(target.Length(), std::int64_t{1} << 32);
  QCOMPARE(::stat(QFile::encodeName(target.NativePath()).constData(), &st), 0);
  QVERIFY2(st.st_blocks * 512 <= (1 << 20), qPrintable(QString::number(st.st_blocks * 512)));
  QFile copy(target.NativePath());
  QVERIFY(copy.open(QIODevice::ReadOnly));
  QVERIFY(copy.seek((std::int64_t{1} << 31) - 2));
  // Reading from 2 bytes before the data must give two zeros, "middle", then two zeros.
  QCOMPARE(copy.read(10), QByteArray("\0\0middle\0\0", 10));
}

void DeviceTest::fileExistsAndLength() {
  WriteFile(_device->root + QStringLiteral("/Some File"), "12345");
  const auto fs = BoundFileSystem(_device->root);
  QVERIFY(fs->FileExists(QStringLiteral("IPOD:some file")));  // device names ignore case
  QCOMPARE(fs->GetFileLength(QStringLiteral("IPOD:Some File")), 5u);
  QCOMPARE(fs->ReadFileFromDevice(QStringLiteral("IPOD:Some File")), QByteArray("12345"));
  QVERIFY(!fs->FileExists(QStringLiteral("IPOD:nothing")));
  // A ".." step must not find a file outside the volume's folder.
  QVERIFY(!fs->FileExists(QStringLiteral("IPOD:..:etc:passwd")));
}

// Of three folders, only ONE and TWO hold iPod_Control. They are registered as ONE, DISK, TWO, and
// the result must be ONE then TWO, each a new file system distinct from fs, which stays unnamed;
// DISK gives no device.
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

// Two volumes whose folders share a name under two parents ("SHARED" and
// "SHARED 2"); the device of the second reads its own files whatever befalls
// the first, and once its own volume has gone it reads nothing at all, though
// its name or its folder stands for another one by then; in each of the
// BindingWays.
void DeviceTest::boundToTheVolumeFound_data() {
  // Every change is run once in each of the BindingWays.
  AddBindingRows({
      {"the other removed", "remove alice", false},
      {"the other removed and added again", "remove alice, add alice", false},
      {"the other removed, looked at, added again", "remove alice, look, add alice", false},
      {"removed, its name given to another", "remove bob, look, add carl", true},
      {"removed, its name given to another unseen", "remove bob, add carl", true},
      {"its folder removed and made again", "rebuild bob", true},
      {"its folder moved away, another moved in", "swap bob carl", true},
  });
}

void DeviceTest::boundToTheVolumeFound() {
  QFETCH(QString, change);
  QFETCH(bool, gone);
  QFETCH(int, way);
  // inPlace sets the pretended kernel and the inotify case for the row; a non-empty WhyNot skips
  // it.
  const BindingWayInPlace inPlace(way);
  if (!inPlace.WhyNot().isEmpty()) QSKIP(qPrintable(inPlace.WhyNot()));
  QTemporaryDir tmp;
  // Each of the three folders is named SHARED under its own parent, and each Photo Database holds
  // its owner's name, so a read shows which folder was reached.
  const auto folder = [&](const QString& who) { return tmp.filePath(who + QStringLiteral("/SHARED")); };
  for (const QString& who : {QStringLiteral("alice"), QStringLiteral("bob"), QStringLiteral("carl")}) {
    QVERIFY(QDir().mkpath(folder(who) + QStringLiteral("/Photos")));
    WriteFile(folder(who) + QStringLiteral("/Photos/Photo Database"), who.toUtf8());
  }
  Volumes::Register(folder(QStringLiteral("alice")));
  Volumes::Register(folder(QStringLiteral("bob")));
  const auto fs = BoundFileSystem(folder(QStringLiteral("bob")));
  // The second registered volume with the same folder name is named "SHARED 2".
  QCOMPARE(fs->DriveLetter, QStringLiteral("SHARED 2"));
  inPlace.Verify(*fs);
  // Verify's checks return only from Verify, so a failure there is caught here before the steps
  // run.
  if (QTest::currentTestFailed()) return;
  const QString path = QStringLiteral("SHARED 2:Photos:Photo Database");
  // Opened before any change; it must still read "bob" afterwards.
  const auto early = fs->OpenInPlace(path, StandardFileSystem::kWholeFile);

  // The steps are: "remove X" and "add X" (unregister or register), "look" (list volumes),
  // "rebuild X" (delete and remake with "intruder"), and "swap X Y" (rename X to X.old and Y into
  // X's place). X is the second word, and the swap's Y is the third.
  for (const QString& step : change.split(QStringLiteral(", "))) {
    const QString who = step.section(QLatin1Char(' '), 1, 1);
    if (step.startsWith(QLatin1String("remove")))
      Volumes::Unregister(folder(who));
    else if (step.startsWith(QLatin1String("add")))
      Volumes::Register(folder(who));
    else if (step == QLatin1String("look"))
      Volumes::List();
    else if (step.startsWith(QLatin1String("rebuild"))) {
      QVERIFY(QDir(folder(who)).removeRecursively());
      QVERIFY(QDir().mkpath(folder(who) + QStringLiteral("/Photos")));
      WriteFile(folder(who) + QStringLiteral("/Photos/Photo Database"), "intruder");
    } else if (step.startsWith(QLatin1String("swap"))) {
      QVERIFY(QDir().rename(folder(who), folder(who) + QStringLiteral(".old")));
      QVERIFY(QDir().rename(folder(step.section(QLatin1Char(' '), 2, 2)), folder(who)));
    }
  }
  // The name of the second volume, whichever it stands for now.
  QCOMPARE(QStringLiteral("SHARED 2:") == FolderItem(folder(QStringLiteral("carl"))).AbsolutePath(),
           change.contains(QLatin1String("add carl")));

  // Read first: a read finds the device gone by itself.
  QCOMPARE(ReadEveryWay(*fs, path, tmp.path()), gone ? ReadsOfAGoneDevice() : ReadsOf("bob"));
  // After a read has found the device gone, Attached reports false.
  QCOMPARE(fs->Attached(), !gone);
  // What was opened before stays what it was.
  QCOMPARE(early->Read(0, 100), QByteArray("bob"));
  // Another volume's path leads nowhere.
  QVERIFY(!fs->FileExists(QStringLiteral("SHARED:Photos:Photo Database")));
  // While bob's volume stays, the first volume's path must still be refused, and a read of it must
  // throw NilObjectException.
  if (!gone)
    QVERIFY_THROWS_EXCEPTION(NilObjectException,
                             fs->ReadFileFromDevice(QStringLiteral("SHARED:Photos:Photo Database")));
}

int main(int argc, char** argv) {
  // A user namespace of its own holds the inotify limit that the binding's
  // rows lower; without one, those rows are skipped.
  PrivateMounts::EnterInProcess(PrivateMounts::Users::Own);
  // The namespace is entered above, before the application object and any test exist.
  QCoreApplication app(argc, argv);
  DeviceTest test;
  return QTest::qExec(&test, argc, argv);
}
#include "DeviceTest.moc"
