// Real bind mounts, made in a private mount namespace so nothing leaks to the
// machine, watched through the kernel's mount table.
#include "PrivateMounts.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// Runs a helper program inside a private mount namespace through unshare, then compares what the
// helper prints with the expected announcements.
class RealMountTest : public QObject {
  Q_OBJECT

private slots:
  void bindMountIsAnnounced() {
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    // Sources sit under src and mount points under media. Only Quill Pod's source has an
    // iPod_Control folder, so only Quill Pod should reach the page observer P.
    for (const char* folder :
         {"media/Quill Pod", "media/Plain Disk", "src/Quill Pod/iPod_Control", "src/Plain Disk"})
      QVERIFY(QDir().mkpath(tmp.filePath(QString::fromUtf8(folder))));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // These variables tell the child where the media root and the source tree are.
    env.insert(QStringLiteral("SNAPWICK_WATCH_MEDIA_ROOT"), tmp.filePath(QStringLiteral("media")));
    env.insert(QStringLiteral("SNAPWICK_WATCH_SOURCES"), tmp.filePath(QStringLiteral("src")));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("unshare"), PrivateMounts::UnshareArguments()
                                               << QStringLiteral(DEVICE_WATCH_MOUNT_CHILD));
    // The child gets thirty seconds, and its standard error becomes the failure message.
    QVERIFY(child.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(errors));

    const QStringList told =
        QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // L is the spy on the watcher and P the observer on the listener. The plain disk is told only
    // to L.
    QCOMPARE(told, (QStringList{"L/W Connected Quill Pod:", "P/L Connected Quill Pod:", "native Quill Pod",
                                "L/W Disconnected Quill Pod:", "P/L Disconnected Quill Pod:",
                                "L/W Connected Plain Disk:", "L/W Disconnected Plain Disk:"}));
  }
};

SNAPWICK_MOUNT_TEST_MAIN(RealMountTest)
#include "RealMountTest.moc"
