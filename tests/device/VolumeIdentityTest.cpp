// What a volume holds of its own identity tells two file systems apart where
// the kernel's numbers do not: two images of one kind mounted one after the
// other at one folder (in a private mount namespace; skipped where loop
// devices cannot be had), and an iPod's description of itself, which a look
// takes from what the file system says of its files, reading them again only
// once they have changed, and which stays the device's when another program
// rewrites it naming the same device. A device bound to one such image, where
// only that identity can tell (a kernel that numbers mounts alike, no watch),
// reads nothing of the other.

#include "DiskImage.h"
#include "PrivateMounts.h"
#include "ReadEveryWay.h"

#include <HeldDescriptor.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <VolumeIdentity.h>
#include <Volumes.h>
#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

HeldDescriptor RootOf(const QString& folder) {
  return HeldDescriptor(::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

VolumeIdentity IdentityAt(const QString& folder) {
  int error = 0;
  const VolumeIdentity identity = VolumeIdentity::Read(RootOf(folder).Get(), folder, true, error);
  if (error != 0) qWarning("the identity of %s could not be read: %s", qPrintable(folder), strerror(error));
  return identity;
}

// The names of the files opened in the folder `folder` since the last call, as inotify tells.
class OpensIn {
public:
  explicit OpensIn(const QString& folder)
      : _inotify(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
        _watch(_inotify.IsValid()
                   ? ::inotify_add_watch(_inotify.Get(), QFile::encodeName(folder).constData(), IN_OPEN)
                   : -1) {}
  bool Watching() const { return _watch >= 0; }
  QStringList Take() {
    QStringList opened;
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got; (got = ::read(_inotify.Get(), buffer, sizeof buffer)) > 0;)
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->len > 0) opened << QString::fromUtf8(event->name);
      }
    opened.sort();
    opened.removeDuplicates();
    return opened;
  }

private:
  HeldDescriptor _inotify;
  int _watch;
};

constexpr char kSysInfo[] =
    "ModelNumStr: xA623\npszSerialNumber: 8K1234ABCDE\nFirewireGuid: 0x000A2700138F4E21\n";

QByteArray Extended(const QByteArray& serial) {
  return "<?xml version=\"1.0\"?>\n<plist "
         "version=\"1.0\">\n<dict>\n\t<key>FamilyID</key>\n\t<integer>11</integer>\n"
         "\t<key>SerialNumber</key>\n\t<string>" +
         serial + "</string>\n</dict>\n</plist>\n";
}

QString MountFacts(const QString& folder) {
  struct statx facts {};
  ::statx(AT_FDCWD, QFile::encodeName(folder).constData(), 0, STATX_INO | STATX_MNT_ID, &facts);
  return QStringLiteral("inode %1, device %2:%3, mount %4")
      .arg(facts.stx_ino)
      .arg(facts.stx_dev_major)
      .arg(facts.stx_dev_minor)
      .arg(facts.stx_mnt_id);
}

} // namespace

class VolumeIdentityTest : public QObject {
  Q_OBJECT

  std::unique_ptr<QTemporaryDir> _tmp;
  QString _folder; // where the images are mounted

  // An image of `format` (made with `options`) at `name` in the temporary
  // folder, made on first use; a skip when the formatter is missing.
  QString Image(const QString& name, const QString& format, const QStringList& options) {
    const QString file = _tmp->filePath(name);
    if (QFile::exists(file)) return file;
    return DiskImage::Make(file, 4 << 20, format, options).isEmpty() ? file : QString();
  }
  // Why `image` cannot be mounted at the folder, or nothing.
  QString Mount(const QString& image) { return DiskImage::Run("mount", {"-o", "loop", image, _folder}); }
  bool Unmount() { return ::umount2(QFile::encodeName(_folder).constData(), 0) == 0; }

  void WriteFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
  }
  // As a program that writes whole files does: a new file renamed over the old.
  void Replace(const QString& path, const QByteArray& bytes) {
    WriteFile(path + ".new", bytes);
    QVERIFY(::rename(QFile::encodeName(path + ".new").constData(), QFile::encodeName(path).constData()) == 0);
  }

private slots:
  void init() {
    _tmp = std::make_unique<QTemporaryDir>();
    _folder = _tmp->filePath("media/IPOD");
    QVERIFY(QDir().mkpath(_folder));
    Volumes::SetMediaRoots({_tmp->filePath("media")});
  }
  void cleanup() {
    VolumeMount::PretendKernel({});
    while (::umount2(QFile::encodeName(_folder).constData(), MNT_DETACH) == 0) {
    }
    _tmp.reset();
  }

  void twoImagesAtOneFolder_data() {
    QTest::addColumn<QString>("format");
    QTest::addColumn<QStringList>("options");
    QTest::newRow("ext2") << "mkfs.ext2" << QStringList{"-q", "-F"};
    QTest::newRow("FAT") << "mkfs.vfat" << QStringList{};
  }
  void twoImagesAtOneFolder() {
    QFETCH(QString, format);
    QFETCH(QStringList, options);
    QList<VolumeIdentity> seen;
    QStringList facts;
    for (const QString& name : {QStringLiteral("a.img"), QStringLiteral("b.img"), QStringLiteral("a.img")}) {
      const QString image = Image(name, format, options);
      if (image.isEmpty()) QSKIP(qPrintable(format + " cannot make an image here"));
      if (const QString refused = Mount(image); !refused.isEmpty())
        QSKIP(qPrintable("no loop mount here: " + refused));
      facts << MountFacts(_folder);
      seen << IdentityAt(_folder);
      QVERIFY(Unmount());
    }
    qInfo("the kernel's numbers, image by image: %s", qPrintable(facts.join("; ")));
    QVERIFY(seen[0].Tells());
    QVERIFY(seen[1].Tells());
    QVERIFY(!(seen[0] == seen[1]));
    QVERIFY(seen[0] == seen[2]);
  }

  void deviceBoundToAnImageReadsNoOther() {
    VolumeMount::PretendKernel({false, true, false});
    const QString a = Image("a.img", "mkfs.ext2", {"-q", "-F"}),
                  b = Image("b.img", "mkfs.ext2", {"-q", "-F"});
    if (a.isEmpty() || b.isEmpty()) QSKIP("mkfs.ext2 cannot make an image here");
    for (const QString& image : {a, b}) {
      if (const QString refused = Mount(image); !refused.isEmpty())
        QSKIP(qPrintable("no loop mount here: " + refused));
      WriteFile(_folder + "/Photos/Photo Database", image == a ? "own" : "intruder");
      QVERIFY(QDir().mkpath(_folder + "/iPod_Control"));
      QVERIFY(Unmount());
    }
    QVERIFY(Mount(a).isEmpty());
    auto fs = std::make_shared<StandardFileSystem>(FolderItem(_folder), "IPod", "ipod_control:iTunes:",
                                                   "ipod_control:", "ipod_control:Artwork:", "Photos:");
    QCOMPARE(fs->Volume()->GuardedBy(), VolumeMount::Guard::OwnIdentity);
    const QString path = QStringLiteral("IPOD:Photos:Photo Database");
    QCOMPARE(ReadEveryWay(*fs, path, _tmp->path()), ReadsOf("own"));
    QVERIFY(Unmount());
    QVERIFY(Mount(b).isEmpty());
    QCOMPARE(ReadEveryWay(*fs, path, _tmp->path()), ReadsOfAGoneDevice());
    QVERIFY(!fs->Attached());
  }

  // What a look at a volume finds after another program has changed the
  // iPod's description: the device read before as long as it names the same
  // device, whatever else changed; another where it names another, or none.
  void aLookAtTheDescription_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("same");
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("rewritten, the same bytes") << "replace SysInfo" << true;
    QTest::newRow("rewritten in place, the same bytes") << "write SysInfo" << true;
    QTest::newRow("rewritten with more, the same serial") << "more SysInfo" << true;
    QTest::newRow("the extended description added, the same serial") << "add SysInfoExtended" << true;
    QTest::newRow("the extended one rewritten, the same serial") << "add SysInfoExtended, rewrite it" << true;
    QTest::newRow("another serial number") << "other serial" << false;
    QTest::newRow("another FireWire id") << "other FireWire" << false;
    QTest::newRow("the extended description naming another") << "add SysInfoExtended, other in it" << false;
    QTest::newRow("removed") << "remove SysInfo" << false;
    QTest::newRow("a folder in its place") << "folder SysInfo" << false;
  }
  void aLookAtTheDescription() {
    QFETCH(QString, change);
    QFETCH(bool, same);
    const QString root = _tmp->filePath("IPOD"), device = root + "/iPod_Control/Device";
    WriteFile(device + "/SysInfo", kSysInfo);
    const VolumeIdentity first = IdentityAt(root);
    QVERIFY(first.Tells());
    VolumeIdentity bound = first;
    for (const QString& step : change.split(", ", Qt::SkipEmptyParts)) {
      if (step == "replace SysInfo") Replace(device + "/SysInfo", kSysInfo);
      if (step == "write SysInfo") WriteFile(device + "/SysInfo", kSysInfo);
      if (step == "more SysInfo") Replace(device + "/SysInfo", kSysInfo + QByteArray("BuildID: 0x01\n"));
      if (step == "add SysInfoExtended") Replace(device + "/SysInfoExtended", Extended("8K1234ABCDE"));
      if (step == "rewrite it") Replace(device + "/SysInfoExtended", Extended("8k1234abcde") + "\n");
      if (step == "other serial")
        Replace(device + "/SysInfo", QByteArray(kSysInfo).replace("8K1234ABCDE", "8K9999ZZZZZ"));
      if (step == "other FireWire")
        Replace(device + "/SysInfo", QByteArray(kSysInfo).replace("138F4E21", "138F4E22"));
      if (step == "other in it") Replace(device + "/SysInfoExtended", Extended("8K9999ZZZZZ"));
      if (step == "remove SysInfo") QVERIFY(QFile::remove(device + "/SysInfo"));
      if (step == "folder SysInfo") {
        QVERIFY(QFile::remove(device + "/SysInfo"));
        QVERIFY(QDir().mkpath(device + "/SysInfo"));
      }
    }
    const VolumeIdentity::Look look = bound.Confirm(RootOf(root).Get(), root, true);
    QCOMPARE(look.Error, 0);
    QCOMPARE(look.Found, same ? VolumeIdentity::Seen::Same : VolumeIdentity::Seen::Other);
    QCOMPARE(IdentityAt(root) == first, same);
  }

  // The description is read when the identity is, and then only looked at:
  // a look opens none of its files until another program has rewritten one,
  // and after reading that one once it takes the new file in.
  void aLookReadsTheDescriptionOnlyOnceItChanged() {
    const QString root = _tmp->filePath("IPOD"), device = root + "/iPod_Control/Device";
    WriteFile(device + "/SysInfo", kSysInfo);
    WriteFile(device + "/SysInfoExtended", Extended("8K1234ABCDE"));
    OpensIn opens(device);
    if (!opens.Watching()) QSKIP("no inotify instance to see the files opened");
    VolumeIdentity bound = IdentityAt(root);
    QCOMPARE(opens.Take(), (QStringList{"SysInfo", "SysInfoExtended"}));
    const HeldDescriptor held = RootOf(root);
    const auto look = [&] { return bound.Confirm(held.Get(), root, true).Found; };
    for (int i = 0; i < 3; ++i)
      QCOMPARE(look(), VolumeIdentity::Seen::Same);
    QCOMPARE(opens.Take(), QStringList());
    Replace(device + "/SysInfoExtended", Extended("8K1234ABCDE"));
    opens.Take();
    QCOMPARE(look(), VolumeIdentity::Seen::Same);
    QVERIFY(opens.Take().contains("SysInfoExtended"));
    QCOMPARE(look(), VolumeIdentity::Seen::Same);
    QCOMPARE(opens.Take(), QStringList());
  }
};

int main(int argc, char** argv) {
  const QString refused = PrivateMounts::EnterInProcess();
  if (!refused.isEmpty()) return PrivateMounts::Skip(refused);
  QCoreApplication app(argc, argv);
  VolumeIdentityTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "VolumeIdentityTest.moc"
