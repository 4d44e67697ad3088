// The dump tool on a machine whose disk is full: the data folder lies on a
// 64 KB tmpfs in a private mount namespace. The database, read straight into
// memory, needs none of it.
#include "PrivateMounts.h"

#include <MusicDbFixture.h>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class MusicDbFullDiskTest : public QObject {
  Q_OBJECT

private slots:
  void dumpOnAFullDisk() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString root = dir.filePath(QStringLiteral("IPOD")), small = dir.filePath(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    QVERIFY(MusicDbFixture::WriteMusicFiles(root, {{"iTunesDB", MusicDbFixture::LargeDatabase(2000, 4)}}));
    QProcess dump;
    dump.start(QStringLiteral("unshare"),
               PrivateMounts::UnshareArguments()
                   << "sh"
                   << "-c"
                   << R"(mount -t tmpfs -o size=64k tmpfs "$1" && TMPDIR="$1" exec "$2" "$3")"
                   << "sh" << small << QStringLiteral(MUSICDB_DUMP) << root);
    QVERIFY(dump.waitForFinished(60000));
    const QByteArray errors = dump.readAllStandardError();
    QCOMPARE(dump.exitStatus(), QProcess::NormalExit);
    QVERIFY2(dump.exitCode() == 0, errors.constData());
    QCOMPARE(dump.readAllStandardOutput().count(R"("title":)"), 2000);
  }
};

SNAPWICK_MOUNT_TEST_MAIN(MusicDbFullDiskTest)
#include "MusicDbFullDiskTest.moc"
