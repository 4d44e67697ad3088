// The volume table and the resolution of "Name:a:b" paths.

#include "FolderItem.h"
#include "MountTable.h"
#include "Volumes.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

// initTestCase builds a temporary media tree with two volume folders and registers them; resolve
// and the AbsolutePath checks work against these, so every slot that clears the registry registers
// both again before it returns.
class VolumeTest : public QObject {
  Q_OBJECT

  QTemporaryDir _media;
  // The first registered volume folder; its resolved and absolute paths use its folder name as the
  // volume name.
  QString _ipod;
  // It is registered under the name "Pod/2", as the resolve rows and
  // absolutePathsUseTheVolumeNotation show.
  QString _colon; // a mount folder whose name holds ":"

  // On failure, QVERIFY returns only from Touch; the slot that called it goes on.
  void Touch(const QString& path) {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("x");
  }

private slots:
  void initTestCase() {
    QVERIFY(_media.isValid());
    Volumes::SetMediaRoots({});
    _ipod = _media.filePath("My iPod");
    QVERIFY(QDir().mkpath(_ipod + "/iPod_Control/Device"));
    QVERIFY(QDir().mkpath(_ipod + "/Photos/Thumbs"));
    Touch(_ipod + "/Photos/Photo Database");
    Touch(_media.filePath("outside.txt"));
    // escape is a link to a file outside the volume, and up is a link to the media folder above
    // it; resolve expects nil through both.
    QVERIFY(QFile::link(_media.filePath("outside.txt"), _ipod + "/Photos/escape"));
    QVERIFY(QFile::link(_media.path(), _ipod + "/Photos/up"));
    Volumes::Register(_ipod);
    // The colon in this folder name cannot appear in a name in the ':'-separated notation.
    _colon = _media.filePath("Pod:2");
    QVERIFY(QDir().mkpath(_colon + "/Photos"));
    Touch(_colon + "/Photos/Photo Database");
    Volumes::Register(_colon);
  }
  void cleanupTestCase() { Volumes::ClearRegistered(); }

  void resolve_data() {
    QTest::addColumn<QString>("macPath");
    QTest::addColumn<QString>("expected"); // relative to the volume; "nil" for none
    // An empty expectation means the volume folder itself.
    QTest::newRow("root") << "My iPod:"
                          << "";
    QTest::newRow("file") << "My iPod:Photos:Photo Database"
                          << "Photos/Photo Database";
    // Parts match the folder entries without regard to case, but the path that comes back keeps
    // the spelling on disk.
    QTest::newRow("mixed case") << "my ipod:PHOTOS:photo database"
                                << "Photos/Photo Database";
    QTest::newRow("folder with colon") << "My iPod:iPod_Control:"
                                       << "iPod_Control";
    // Empty parts between colons are skipped, and a trailing colon adds nothing.
    QTest::newRow("empty parts skipped") << "My iPod::Photos:::Thumbs:"
                                         << "Photos/Thumbs";
    // Only the last part may be missing, and it gives the path it would have; a missing folder
    // before it gives nil.
    QTest::newRow("missing last part") << "My iPod:Photos:Thumbs:F1019_1.ithmb"
                                       << "Photos/Thumbs/F1019_1.ithmb";
    QTest::newRow("missing folder") << "My iPod:Nope:file"
                                    << "nil";
    // Parts that are "..", "." or hold "/" are refused rather than walked, so none of them can
    // climb out of the volume.
    QTest::newRow("dotdot") << "My iPod:Photos:..:..:outside.txt"
                            << "nil";
    QTest::newRow("dot") << "My iPod:.:Photos"
                         << "nil";
    QTest::newRow("slash in part") << "My iPod:Photos/../..:x"
                                   << "nil";
    // Links are followed and their targets must stay inside the volume; this holds both for the
    // last part and for a folder along the way.
    QTest::newRow("link out of the volume") << "My iPod:Photos:escape"
                                            << "nil";
    QTest::newRow("through a link out") << "My iPod:Photos:up:outside.txt"
                                        << "nil";
    QTest::newRow("missing volume") << "Other:Photos"
                                    << "nil";
    QTest::newRow("no volume name") << ":Photos"
                                    << "nil";
    // "Pod/2" names the folder "Pod:2". The literal folder name is split at its first colon into a
    // volume "Pod", which does not exist.
    QTest::newRow("volume whose folder holds a colon") << "Pod/2:Photos:Photo Database"
                                                       << "@Photos/Photo Database";
    QTest::newRow("that volume by its folder name") << "Pod:2:Photos:Photo Database"
                                                    << "nil";
  }
  void resolve() {
    QFETCH(QString, macPath);
    QFETCH(QString, expected);
    const FolderItem item = Volumes::Resolve(macPath);
    if (expected == "nil") {
      // The message shows the wrongly found path, and only when one was found.
      QVERIFY2(item.IsNil(), qPrintable(item.IsNil() ? QString() : item.NativePath()));
      return;
    }
    QVERIFY(!item.IsNil());
    // "@" marks a path on the volume whose folder name holds ":".
    const QString root = expected.startsWith('@') ? _colon : _ipod;
    if (expected.startsWith('@')) expected.remove(0, 1);
    // With an empty expectation the item must be the volume folder itself, with no trailing slash.
    QCOMPARE(item.NativePath(), expected.isEmpty() ? root : root + "/" + expected);
  }

  void absolutePathsUseTheVolumeNotation() {
    // AbsolutePath is the reverse of Resolve. A folder ends with ':' and a file does not. A path
    // outside every volume stays native, and the colon folder shows as "Pod/2".
    QCOMPARE(FolderItem(_ipod).AbsolutePath(), QStringLiteral("My iPod:"));
    QCOMPARE(FolderItem(_ipod + "/Photos").AbsolutePath(), QStringLiteral("My iPod:Photos:"));
    QCOMPARE(FolderItem(_ipod + "/Photos/Photo Database").AbsolutePath(),
             QStringLiteral("My iPod:Photos:Photo Database"));
    QCOMPARE(FolderItem(_media.filePath("outside.txt")).AbsolutePath(), _media.filePath("outside.txt"));
    QCOMPARE(FolderItem(_colon + "/Photos").AbsolutePath(), QStringLiteral("Pod/2:Photos:"));
  }

  void mountInfoParsing() {
    // The lines follow the mountinfo layout: id, parent id, device, root, mount point, options,
    // optional fields, then "-", file system type, source and super options; \040 escapes a space.
    // Only the garbage line is dropped, so 6 of the 7 lines remain.
    const QByteArray table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "90 22 8:17 / /media/anna/MY\\040IPOD rw,nosuid shared:50 - vfat /dev/sdb1 rw\n"
                             "91 22 8:33 / /run/media/anna/IPOD rw master:3 - vfat /dev/sdc1 rw\n"
                             "92 22 8:49 / /mnt/IPOD rw - hfsplus /dev/sdd1 rw\n"
                             "93 22 0:50 / /media rw - tmpfs tmpfs rw\n"
                             "94 22 8:65 / /media/anna/Pod:2 rw - vfat /dev/sde1 rw\n"
                             "garbage line\n";
    const QList<MountEntry> entries = MountTable::Parse(table);
    QCOMPARE(entries.size(), 6);
    QCOMPARE(entries[1].MountPoint, QStringLiteral("/media/anna/MY IPOD"));
    QCOMPARE(entries[1].FileSystemType, QStringLiteral("vfat"));
    QCOMPARE(entries[1].Source, QStringLiteral("/dev/sdb1"));

    // Media roots and the registry are shared by the whole test, so the roots are saved and put
    // back, and both fixture folders are registered again after ClearRegistered.
    const QStringList saved = Volumes::MediaRoots();
    Volumes::SetMediaRoots({"/media", "/run/media", "/mnt"});
    Volumes::ClearRegistered();
    const QList<VolumeInfo> volumes = Volumes::FromMounts(entries);
    Volumes::SetMediaRoots(saved);
    Volumes::Register(_ipod);
    Volumes::Register(_colon);
    // "/" is outside every root, and "/media" is a root itself, so 4 of the 6 entries remain.
    QCOMPARE(volumes.size(), 4); // "/" and the root "/media" itself are no volumes
    QCOMPARE(volumes[0], (VolumeInfo{"MY IPOD", "/media/anna/MY IPOD"}));
    QCOMPARE(volumes[1], (VolumeInfo{"IPOD", "/run/media/anna/IPOD"}));
    // The entry under /run/media took "IPOD" first, so the one under /mnt gets "IPOD 2".
    QCOMPARE(volumes[2], (VolumeInfo{"IPOD 2", "/mnt/IPOD"}));        // names are unique
    // The ':' in the folder name comes out as '/'.
    QCOMPARE(volumes[3], (VolumeInfo{"Pod/2", "/media/anna/Pod:2"})); // a ":" would split the name
  }

  // Tables read one after the other, each step "id point, id point, …" (an
  // empty step is a table that could not be read), and the names each gives.
  void namesAreKeptWhileMounted_data() {
    QTest::addColumn<QStringList>("tables");
    QTest::addColumn<QStringList>("names"); // per table: "name=point, …"
    // Two mount points end in the same folder name, so whichever is named second gets the " 2"
    // suffix.
    const QString alice = "90 /media/alice/SHARED", bob = "91 /media/bob/SHARED";
    // The second mount keeps "SHARED 2" while the first is gone. A new mount (id 92) at the first
    // one's point takes the free "SHARED", and names are listed in table order.
    QTest::newRow("the other goes and comes back")
        << QStringList{alice + "," + bob, bob, bob + ",92 /media/alice/SHARED"}
        << QStringList{"SHARED=/media/alice/SHARED,SHARED 2=/media/bob/SHARED", "SHARED 2=/media/bob/SHARED",
                       "SHARED 2=/media/bob/SHARED,SHARED=/media/alice/SHARED"};
    QTest::newRow("the other replaced between two reads")
        << QStringList{alice + "," + bob, bob + ",92 /media/alice/SHARED"}
        << QStringList{"SHARED=/media/alice/SHARED,SHARED 2=/media/bob/SHARED",
                       "SHARED 2=/media/bob/SHARED,SHARED=/media/alice/SHARED"};
    // A new folder literally named "SHARED 2" cannot take that held name, so it gets "SHARED 2 2".
    QTest::newRow("a held name is never given, whatever the folder")
        << QStringList{alice + "," + bob, bob + ",93 /mnt/SHARED 2,92 /media/alice/SHARED"}
        << QStringList{"SHARED=/media/alice/SHARED,SHARED 2=/media/bob/SHARED",
                       "SHARED 2=/media/bob/SHARED,SHARED 2 2=/mnt/SHARED 2,SHARED=/media/alice/SHARED"};
    // Once the mount holding "SHARED 2" is gone, a new mount at another point can take that name.
    QTest::newRow("a name is free once its volume has gone")
        << QStringList{alice + "," + bob, alice, alice + ",94 /run/media/carl/SHARED"}
        << QStringList{"SHARED=/media/alice/SHARED,SHARED 2=/media/bob/SHARED", "SHARED=/media/alice/SHARED",
                       "SHARED=/media/alice/SHARED,SHARED 2=/run/media/carl/SHARED"};
    // "ipod" and "IPOD" collide when case is ignored, so the second gets "IPOD 2" and keeps it
    // after the first is gone.
    QTest::newRow("ignoring case") << QStringList{"95 /mnt/ipod,96 /mnt/IPOD", "96 /mnt/IPOD"}
                                   << QStringList{"ipod=/mnt/ipod,IPOD 2=/mnt/IPOD", "IPOD 2=/mnt/IPOD"};
    // An empty table gives no volumes, shown as "", but it releases no names, so both mounts get
    // their old names in the third table.
    QTest::newRow("an unreadable table frees no name")
        << QStringList{alice + "," + bob, "", bob + "," + alice}
        << QStringList{"SHARED=/media/alice/SHARED,SHARED 2=/media/bob/SHARED", "",
                       "SHARED 2=/media/bob/SHARED,SHARED=/media/alice/SHARED"};
  }
  void namesAreKeptWhileMounted() {
    QFETCH(QStringList, tables);
    QFETCH(QStringList, names);
    const QStringList saved = Volumes::MediaRoots();
    Volumes::SetMediaRoots({"/media", "/run/media", "/mnt"});
    Volumes::ClearRegistered();
    QStringList told;
    for (const QString& table : tables) {
      QList<MountEntry> mounts;
      // The id is the text before the first space; section(' ', 1) takes everything after it, so a
      // point with a space such as "/mnt/SHARED 2" stays whole. Source and type are the same for
      // every entry.
      for (const QString& mount : table.split(',', Qt::SkipEmptyParts))
        mounts.append({mount.section(' ', 1), "/dev/sdz", "vfat", mount.section(' ', 0, 0).toLongLong(), 1});
      QStringList volumes;
      for (const VolumeInfo& v : Volumes::FromMounts(mounts))
        volumes << v.Name + "=" + v.MountPoint;
      told << volumes.join(',');
    }
    // Roots and fixture registrations are restored before comparing, so a failed comparison does
    // not leave the registry empty for later slots.
    Volumes::SetMediaRoots(saved);
    Volumes::Register(_ipod);
    Volumes::Register(_colon);
    QCOMPARE(told, names);
  }

  // Registered folders keep their names the same way.
  void registeredFoldersKeepTheirNames() {
    // Registered folders are named by their last folder name too, and numbered the same way when
    // names collide.
    QTemporaryDir tmp;
    const QString alice = tmp.filePath("alice/SHARED"), bob = tmp.filePath("bob/SHARED");
    QVERIFY(QDir().mkpath(alice) && QDir().mkpath(bob));
    Volumes::Register(alice);
    Volumes::Register(bob);
    QCOMPARE(FolderItem(bob).AbsolutePath(), QStringLiteral("SHARED 2:"));
    // Taking the first folder away does not rename the second, and registering the first again
    // gives it the free "SHARED".
    Volumes::Unregister(alice);
    QCOMPARE(FolderItem(bob).AbsolutePath(), QStringLiteral("SHARED 2:"));
    Volumes::Register(alice);
    QCOMPARE(FolderItem(alice).AbsolutePath(), QStringLiteral("SHARED:"));
    QCOMPARE(FolderItem(bob).AbsolutePath(), QStringLiteral("SHARED 2:"));
    // The held name resolves back to the second folder.
    QCOMPARE(Volumes::Resolve("SHARED 2:").NativePath(), bob);
    Volumes::Unregister(alice);
    Volumes::Unregister(bob);
  }

  // The mount a walk to a folder ends on: the deepest mount point above it, and
  // of mounts stacked there the one on top.
  void coveringMount_data() {
    // An id of -1 means no mount was found.
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("id"); // -1: none
    QTest::newRow("the root") << "/home/anna" << 22;
    QTest::newRow("a volume's folder") << "/media/anna/IPOD" << 90;
    QTest::newRow("inside a volume") << "/media/anna/IPOD/Photos" << 90;
    // This path only begins with the same characters as the volume's mount point and is not below
    // it, so the tmpfs at /media (93) covers it.
    QTest::newRow("a name that only begins alike") << "/media/anna/IPOD2" << 93;
    // 92, 96 and 97 are stacked at /mnt/IPOD, each one's parent id the one before; 97 has nothing
    // on top of it.
    QTest::newRow("stacked: the top one") << "/mnt/IPOD" << 97;
    // 98 stands on 99, yet it is listed first, so the parent link decides which mount is on top,
    // not the order of the lines.
    QTest::newRow("stacked, listed before what it stands on") << "/mnt/POD" << 98;
  }
  void coveringMount() {
    QFETCH(QString, path);
    QFETCH(int, id);
    const QList<MountEntry> mounts =
        MountTable::Parse("22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          "93 22 0:50 / /media rw - tmpfs tmpfs rw\n"
                          "90 93 8:17 / /media/anna/IPOD rw - vfat /dev/sdb1 rw\n"
                          "92 22 8:49 / /mnt/IPOD rw - vfat /dev/sdd1 rw\n"
                          "96 92 8:65 / /mnt/IPOD rw - vfat /dev/sde1 rw\n"
                          "97 96 0:60 / /mnt/IPOD rw - tmpfs tmpfs rw\n"
                          "98 99 0:61 / /mnt/POD rw - tmpfs tmpfs rw\n"
                          "99 22 0:62 / /mnt/POD rw - tmpfs tmpfs rw\n");
    const auto top = MountTable::Covering(mounts, path);
    QCOMPARE(top ? int(top->Id) : -1, id);
  }

  // This reads the running system's table, and only checks that it is not empty.
  void realTableReads() { QVERIFY(!MountTable::ReadCurrent().isEmpty()); }
};

QTEST_GUILESS_MAIN(VolumeTest)
#include "tst_volumes.moc"
