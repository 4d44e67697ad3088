// What a volume holds of its own identity tells two file systems apart where
// the kernel's numbers do not: two images of one kind mounted one after the
// other at one folder (in a private mount namespace; skipped where loop
// devices cannot be had), and an iPod's description of itself. A device bound
// to one such image, where only that identity can tell (a kernel that numbers
// mounts alike, no watch), reads nothing of the other.

#include "PrivateMounts.h"
#include "ReadEveryWay.h"

#include <HeldDescriptor.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <VolumeIdentity.h>
#include <Volumes.h>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>

namespace {

VolumeIdentity IdentityAt(const QString& folder) {
  const HeldDescriptor root(
      ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return VolumeIdentity::Read(root.Get(), folder, true);
}

QString Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return program + ": " + process.errorString();
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
  return program + ": " + QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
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
    const QString maker = QStandardPaths::findExecutable(format, {"/usr/sbin", "/sbin", "/usr/bin"});
    if (maker.isEmpty()) return {};
    QFile made(file);
    if (!made.open(QIODevice::WriteOnly) || !made.resize(4 << 20)) return {};
    made.close();
    return Run(maker, QStringList(options) << file).isEmpty() ? file : QString();
  }
  // Why `image` cannot be mounted at the folder, or nothing.
  QString Mount(const QString& image) { return Run("mount", {"-o", "loop", image, _folder}); }
  bool Unmount() { return ::umount2(QFile::encodeName(_folder).constData(), 0) == 0; }

  void WriteFile(const QString& path, const QByteArray& bytes) {
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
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

  // An iPod's description tells two devices apart on one file system, and
  // one whose description cannot be read from one that has it.
  void theDescriptionTells() {
    const QString root = _tmp->filePath("IPOD");
    const QString description = root + "/iPod_Control/Device/SysInfo";
    WriteFile(description, "pszSerialNumber: 8K1234ABCDE\n");
    const VolumeIdentity first = IdentityAt(root);
    QVERIFY(first.Tells());
    QVERIFY(IdentityAt(root) == first);
    WriteFile(description, "pszSerialNumber: 8K9999ZZZZZ\n");
    QVERIFY(!(IdentityAt(root) == first));
    QVERIFY(QFile::remove(description));
    QVERIFY(QDir().mkpath(description)); // a folder where the file should be
    QVERIFY(!(IdentityAt(root) == first));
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
