#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <unistd.h>

namespace {

constexpr int kNotPermitted = 77;

// Real bind mounts, made in a private mount namespace so nothing leaks to the
// machine, watched through the kernel's mount table.
class RealMountTest : public QObject {
  Q_OBJECT

  static QStringList Namespace() { return {"--mount", "--propagation", "private"}; }

private slots:
  void bindMountIsAnnounced() {
    if (::geteuid() != 0) QSKIP("Mounting needs root: the real-mount test runs only as root.");
    QProcess probe;
    probe.start(QStringLiteral("unshare"), Namespace() << QStringLiteral("true"));
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
      QSKIP(qPrintable(QStringLiteral("Private mount namespaces are not permitted here (unshare: %1)")
                           .arg(QString::fromLocal8Bit(probe.readAllStandardError()).trimmed())));

    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    for (const char* folder :
         {"media/Quill Pod", "media/Plain Disk", "src/Quill Pod/iPod_Control", "src/Plain Disk"})
      QVERIFY(QDir().mkpath(tmp.filePath(QString::fromUtf8(folder))));

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("SNAPWICK_WATCH_MEDIA_ROOT"), tmp.filePath(QStringLiteral("media")));
    env.insert(QStringLiteral("SNAPWICK_WATCH_SOURCES"), tmp.filePath(QStringLiteral("src")));
    child.setProcessEnvironment(env);
    child.start(QStringLiteral("unshare"), Namespace() << QStringLiteral(DEVICE_WATCH_MOUNT_CHILD));
    QVERIFY(child.waitForFinished(30000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    if (child.exitCode() == kNotPermitted)
      QSKIP(qPrintable(QStringLiteral("Mounting is not permitted here: ") + errors));
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(errors));

    const QStringList told =
        QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(told, (QStringList{"L/W Connected Quill Pod:", "P/L Connected Quill Pod:", "native Quill Pod",
                                "L/W Disconnected Quill Pod:", "P/L Disconnected Quill Pod:",
                                "L/W Connected Plain Disk:", "L/W Disconnected Plain Disk:"}));
  }
};

} // namespace

int RunRealMountTest(int argc, char** argv) {
  RealMountTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "RealMountTest.moc"
