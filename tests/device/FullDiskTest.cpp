// Copies from a device onto a local disk that is full: a small tmpfs in a
// private mount namespace, where FullDiskChild makes the copies.
#include "PrivateMounts.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTest>

class FullDiskTest : public QObject {
  Q_OBJECT

private slots:
  // A copy that cannot fit is refused before it starts; one whose disk fills
  // meanwhile fails; neither leaves a file.
  void fullDiskIsToldInPlainWords() {
    QProcess child;
    child.start(QStringLiteral("unshare"), PrivateMounts::UnshareArguments()
                                               << QStringLiteral(DEVICE_FULL_DISK_CHILD));
    QVERIFY(child.waitForFinished(60000));
    const QString errors = QString::fromLocal8Bit(child.readAllStandardError()).trimmed();
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(errors));
    const QStringList told =
        QString::fromUtf8(child.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(told.size(), 3);
    // The device's file is named by its path on the computer, in the child's
    // work folder beside the disk it is copied to, never by a colon path.
    const QRegularExpression refused(QStringLiteral(
        R"(^big\.ithmb: Not enough free space to copy "(/[^":]+)/IPOD/big\.ithmb": it needs .*, and the disk )"
        R"(holding "(/[^":]+)/disk" has .* free\.$)"));
    const QRegularExpressionMatch match = refused.match(told[0]);
    QVERIFY2(match.hasMatch(), qPrintable(told[0]));
    QCOMPARE(match.captured(1), match.captured(2));
    QVERIFY2(told[1].startsWith(QLatin1String("fits.ithmb: The disk holding")) && told[1].contains("is full"),
             qPrintable(told[1]));
    QCOMPARE(told[2], QStringLiteral("left: filler"));
  }
};

SNAPWICK_MOUNT_TEST_MAIN(FullDiskTest)
#include "FullDiskTest.moc"
