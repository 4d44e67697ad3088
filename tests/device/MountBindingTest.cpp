// A device bound to a real mount, made in a private mount namespace that the
// test enters before anything else: whatever is mounted at its folder or at
// its name's folder afterwards, it reads its own files or none, in each of
// the BindingWays; a volume that nothing can tell from another is not bound,
// and says so.

#include "BindingWays.h"
#include "PrivateMounts.h"
#include "ReadEveryWay.h"
#include "UsedUpDescriptors.h"

#include <HeldDescriptor.h>
#include <MountTable.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <RegularDeviceFile.h>
#include <StandardFileSystem.h>
#include <Volumes.h>
#include <algorithm>
#include <fcntl.h>
#include <sys/mount.h>
#include <thread>

class MountBindingTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> _tmp;
  QStringList _mounts;

  QString Folder(const QString& who) const {
    return _tmp->filePath(QStringLiteral("media/") + who + "/SHARED");
  }

  // A small file system at the folder of `who`, holding a photo database that
  // says `says`, and an iPod's description of itself.
  void MountAt(const QString& who, const QByteArray& says) {
    MountFolder(Folder(who), "Photos/Photo Database", says);
    QVERIFY(QDir().mkpath(Folder(who) + "/iPod_Control/Device"));
    QFile description(Folder(who) + "/iPod_Control/Device/SysInfo");
    QVERIFY(description.open(QIODevice::WriteOnly));
    description.write("ModelNumStr: xA623\npszSerialNumber: " + says + "\n");
  }
  // The same at `where`, the photo database as the file `file` in it.
  void MountFolder(const QString& where, const QString& file, const QByteArray& says) {
    QVERIFY(QDir().mkpath(where));
    QVERIFY2(::mount("tmpfs", QFile::encodeName(where).constData(), "tmpfs", 0, "size=1m") == 0,
             strerror(errno));
    _mounts << where;
    QVERIFY(QDir().mkpath(QFileInfo(where + "/" + file).path()));
    QFile database(where + "/" + file);
    QVERIFY(database.open(QIODevice::WriteOnly));
    QCOMPARE(database.write(says), says.size());
  }
  // Bob's description of itself written again by another program, with more
  // in it and the same serial number.
  void RewriteDescription() {
    const QString description = Folder("bob") + "/iPod_Control/Device/SysInfo";
    QFile rewritten(description + ".new");
    QVERIFY(rewritten.open(QIODevice::WriteOnly));
    rewritten.write("ModelNumStr: xA623\npszSerialNumber: bob\nBuildID: 0x02\n");
    rewritten.close();
    QVERIFY(::rename(QFile::encodeName(rewritten.fileName()).constData(),
                     QFile::encodeName(description).constData()) == 0);
  }
  static std::shared_ptr<StandardFileSystem> Bind(const QString& where) {
    return std::make_shared<StandardFileSystem>(FolderItem(where), "IPod", "ipod_control:iTunes:",
                                                "ipod_control:", "ipod_control:Artwork:", "Photos:");
  }
  static void Unmount(const QString& where, int flags) {
    QVERIFY2(::umount2(QFile::encodeName(where).constData(), flags) == 0, strerror(errno));
  }
  // Bob's volume mounted alone and bound in the way `inPlace` puts in place;
  // null where that failed.
  std::shared_ptr<StandardFileSystem> BindBob(const BindingWayInPlace& inPlace) {
    MountAt("bob", "bob");
    auto fs = Bind(Folder("bob"));
    inPlace.Verify(*fs);
    return QTest::currentTestFailed() ? nullptr : fs;
  }
  static QString DatabaseOf(const StandardFileSystem& fs) {
    return fs.DriveLetter + QStringLiteral(":Photos:Photo Database");
  }

private slots:
  void init() {
    _tmp = std::make_unique<QTemporaryDir>();
    Volumes::SetMediaRoots({_tmp->filePath(QStringLiteral("media"))});
  }
  void cleanup() {
    // Stacked mounts come off one by one, the newest first.
    for (qsizetype i = _mounts.size() - 1; i >= 0; --i)
      ::umount2(QFile::encodeName(_mounts[i]).constData(), MNT_DETACH);
    _mounts.clear();
    _tmp.reset();
  }

  // The table kept between changes is read again at once after each one, on
  // any thread, with no event loop running.
  void mountTableFollowsEveryChange() {
    const QString where = Folder("carl");
    const auto seen = [&] {
      MountSnapshot snapshot;
      std::thread([&] { snapshot = MountTable::Current(); }).join();
      const bool there = std::any_of(snapshot.Entries.cbegin(), snapshot.Entries.cend(),
                                     [&](const MountEntry& entry) { return entry.MountPoint == where; });
      return std::make_pair(snapshot.Generation, there);
    };
    const auto before = seen();
    QCOMPARE(seen(), before); // nothing changed: nothing read
    QVERIFY(!before.second);
    MountAt("carl", "carl");
    const auto mounted = seen();
    QVERIFY(mounted.first > before.first);
    QVERIFY(mounted.second);
    Unmount(where, 0);
    _mounts.removeAll(where);
    const auto unmounted = seen();
    QVERIFY(unmounted.first > mounted.first);
    QVERIFY(!unmounted.second);
  }

  // The opens of a copy read no mount table, however many mounts change
  // meanwhile: the root folder's own look tells what a change would, in every
  // way. Only the look at the device's attachment reads the table again.
  void opensReadNoMountTable_data() { AddWayRows(); }
  void opensReadNoMountTable() {
    QFETCH(int, way);
    const BindingWayInPlace inPlace(way);
    if (!inPlace.WhyNot().isEmpty()) QSKIP(qPrintable(inPlace.WhyNot()));
    const auto fs = BindBob(inPlace);
    if (!fs) return;
    const QString path = DatabaseOf(*fs);
    const std::uint64_t read = MountTable::Kept().Generation;
    for (const char* who : {"alice", "carl", "dave"}) {
      MountAt(who, who);
      QCOMPARE(fs->ReadFileFromDevice(path), QByteArray("bob"));
      QCOMPARE(fs->OpenInPlace(path, StandardFileSystem::kWholeFile)->Size(), qint64(3));
    }
    QCOMPARE(MountTable::Kept().Generation, read);
    QVERIFY(fs->Attached());
    QVERIFY(MountTable::Kept().Generation > read);
  }

  void anotherFileSystemAtTheFolder_data() {
    AddBindingRows({
        {"unmounted", "unmount", true},
        {"unmounted while a file is open", "hold, unmount lazily", true},
        {"another file system mounted over it", "mount over", true},
        // The kernel gives the new mount the number, the device number and
        // the root inode of the one that went.
        {"unmounted, another mounted in its place", "unmount, mount again", true},
        {"unmounted while a file is open, another mounted in its place", "hold, unmount lazily, mount again",
         true},
        // What the table shows is still the volume: the opened file tells.
        {"another file system mounted inside it", "mount inside", true},
        {"made read-only", "remount read-only", false},
        {"the other unmounted and mounted again", "unmount other, mount other again", false},
        {"its description rewritten by another program", "rewrite description", false},
    });
  }
  void anotherFileSystemAtTheFolder() {
    QFETCH(QString, change);
    QFETCH(bool, gone);
    QFETCH(int, way);
    const BindingWayInPlace inPlace(way);
    if (!inPlace.WhyNot().isEmpty()) QSKIP(qPrintable(inPlace.WhyNot()));
    MountAt("alice", "alice");
    MountAt("bob", "bob");
    auto fs = Bind(Folder("bob"));
    QCOMPARE(fs->DriveLetter, QStringLiteral("SHARED 2"));
    inPlace.Verify(*fs);
    if (QTest::currentTestFailed()) return;
    const QString path = QStringLiteral("SHARED 2:Photos:Photo Database");
    QVERIFY(fs->Attached());
    std::shared_ptr<const ReadOnlyFile> held;
    for (const QString& step : change.split(", ")) {
      const QString other = Folder("alice");
      if (step == "hold")
        held = fs->OpenInPlace(path, StandardFileSystem::kWholeFile);
      else if (step == "unmount")
        Unmount(Folder("bob"), 0);
      else if (step == "unmount lazily")
        Unmount(Folder("bob"), MNT_DETACH);
      else if (step == "mount over" || step == "mount again")
        MountAt("bob", "intruder");
      else if (step == "mount inside")
        MountFolder(Folder("bob") + "/Photos", "Photo Database", "intruder");
      else if (step == "remount read-only")
        QVERIFY(::mount(nullptr, QFile::encodeName(Folder("bob")).constData(), nullptr,
                        MS_REMOUNT | MS_RDONLY, nullptr) == 0);
      else if (step == "unmount other")
        Unmount(other, 0);
      else if (step == "mount other again")
        MountAt("alice", "alice again");
      else if (step == "rewrite description")
        RewriteDescription();
      if (QTest::currentTestFailed()) return;
    }
    // Read first: a read finds the device gone by itself.
    QCOMPARE(ReadEveryWay(*fs, path, _tmp->path()), gone ? ReadsOfAGoneDevice() : ReadsOf("bob"));
    QCOMPARE(fs->Attached(), !gone);
    if (held) QCOMPARE(held->Read(0, 100), QByteArray("bob"));
  }

  // A volume that carries nothing of its own identity (ramfs: no UUID, no id
  // made of one, no iPod description) is bound wherever the kernel's mount
  // number or a watch tells it from another; where neither can be had it is
  // not bound, and the binding says why in words for the user and what would
  // let it be read, instead of a device that seems disconnected or empty.
  void aVolumeWithoutIdentity_data() { AddWayRows(); }
  void aVolumeWithoutIdentity() {
    QFETCH(int, way);
    const BindingWayInPlace inPlace(way);
    if (!inPlace.WhyNot().isEmpty()) QSKIP(qPrintable(inPlace.WhyNot()));
    const QString where = Folder("bob");
    QVERIFY(QDir().mkpath(where));
    if (::mount("ramfs", QFile::encodeName(where).constData(), "ramfs", 0, nullptr) != 0)
      QSKIP(qPrintable(QStringLiteral("no ramfs mount here: ") + strerror(errno)));
    _mounts << where;
    QVERIFY(QDir().mkpath(where + "/Photos"));
    QVERIFY(QDir().mkpath(where + "/iPod_Control/Device"));
    QFile database(where + "/Photos/Photo Database");
    QVERIFY(database.open(QIODevice::WriteOnly));
    database.write("bob");
    database.close();
    const auto bind = [&] { return Bind(where); };
    if (!inPlace.OwnIdentityOnly()) {
      const auto fs = bind();
      inPlace.Verify(*fs);
      QCOMPARE(ReadEveryWay(*fs, DatabaseOf(*fs), _tmp->path()), ReadsOf("bob"));
      return;
    }
    int error = 0;
    const HeldDescriptor root(
        ::open(QFile::encodeName(where).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (VolumeIdentity::Read(root.Get(), where, true, error).Tells())
      QSKIP("ramfs carries an identity of its own on this kernel");
    QString told;
    try {
      bind();
    } catch (const UnidentifiedVolume& e) {
      told = e.Message;
    }
    QVERIFY2(told.contains("cannot tell the volume \"SHARED\" (" + where + ") apart"), qPrintable(told));
    QVERIFY2(told.contains("choose the device again"), qPrintable(told));
  }

  // A process that has used up its descriptors cannot open the device's
  // files, and learns nothing of the device by it: the open says so, and
  // the device stays bound once descriptors are free again.
  void noDescriptorLeftLosesNothing_data() { AddWayRows(); }
  void noDescriptorLeftLosesNothing() {
    QFETCH(int, way);
    const BindingWayInPlace inPlace(way);
    if (!inPlace.WhyNot().isEmpty()) QSKIP(qPrintable(inPlace.WhyNot()));
    const auto fs = BindBob(inPlace);
    if (!fs) return;
    const QString path = DatabaseOf(*fs);
    // UBSan looks up a class the first time it checks an object of it, and
    // needs descriptors to do so: the exception is met once before.
    try {
      throw RegularDeviceFile::Unreadable(path, EMFILE);
    } catch (const IOException& e) {
      QCOMPARE(e.ErrorNumber, EMFILE);
    }
    int refused = 0;
    {
      UsedUpDescriptors usedUp;
      QVERIFY(usedUp.Taken());
      try {
        fs->OpenInPlace(path, StandardFileSystem::kWholeFile);
      } catch (const IOException& e) {
        refused = e.ErrorNumber;
      }
    }
    QCOMPARE(refused, EMFILE);
    QVERIFY(fs->Attached());
    QCOMPARE(ReadEveryWay(*fs, path, _tmp->path()), ReadsOf("bob"));
  }

  // A process with no descriptor left for a look at the volume's folder
  // learns nothing of the volume: the binding fails and tells the shortage,
  // never a change of the volume, and binds once descriptors are free again.
  // Without a watch, whose instance would take a descriptor of its own.
  void bindingWithoutDescriptorsTellsTheShortage_data() {
    QTest::addColumn<int>("left");
    QTest::newRow("none left: the first look") << 0;
    QTest::newRow("one left: the second look") << 1;
  }
  void bindingWithoutDescriptorsTellsTheShortage() {
    QFETCH(int, left);
    const BindingWayInPlace inPlace(1);
    if (!inPlace.WhyNot().isEmpty()) QSKIP(qPrintable(inPlace.WhyNot()));
    MountAt("bob", "bob");
    const FolderItem root(Folder("bob"));
    // UBSan looks up a class the first time it checks an object of it: the binding is met once before.
    QVERIFY(VolumeMount::Bind(root, QStringLiteral("bob")));
    const DescriptorRefusal refused =
        WithDescriptorsLeft(left, [&] { VolumeMount::Bind(root, QStringLiteral("bob")); });
    QVERIFY2(refused.Message.endsWith(QStringLiteral(": too many files are open")),
             qPrintable(refused.Message));
    QCOMPARE(refused.ErrorNumber, EMFILE);
    QVERIFY(VolumeMount::Bind(root, QStringLiteral("bob")));
  }
};

int main(int argc, char** argv) {
  // A user namespace of its own holds the inotify limit that the test lowers.
  const QString refused = PrivateMounts::EnterInProcess(PrivateMounts::Users::Own);
  if (!refused.isEmpty()) return PrivateMounts::Skip(refused);
  QCoreApplication app(argc, argv);
  MountBindingTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "MountBindingTest.moc"
