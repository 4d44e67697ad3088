// The private mount namespace that the mount tests enter: where it cannot be
// entered, the test program stays as it was, its user and its namespaces
// unchanged, so that its other tests run as they would have. A child of this
// program takes the steps as a user other than root, whose id maps are refused
// (a process that may not be dumped cannot write them) or not.
#include "PrivateMounts.h"

#include <QTest>
#include <cstring>
#include <grp.h>
#include <sys/prctl.h>

namespace {

constexpr uid_t kOtherUser = 4242;
constexpr const char* kChildOption = "--enter-as-another-user";

QString Namespace(const char* kind) {
  return QFile::symLinkTarget(QStringLiteral("/proc/self/ns/") + QLatin1String(kind));
}

// In the child: becomes another user where it runs as root, may be dumped or
// not, tries to enter, and prints what changed.
int EnterAsChild(bool dumpable) {
  if (::geteuid() == 0 &&
      (::setgroups(0, nullptr) != 0 || ::setgid(kOtherUser) != 0 || ::setuid(kOtherUser) != 0)) {
    std::perror("becoming another user");
    return 2;
  }
  if (::prctl(PR_SET_DUMPABLE, dumpable ? 1 : 0) != 0) {
    std::perror("prctl(PR_SET_DUMPABLE)");
    return 2;
  }
  const uid_t uid = ::geteuid();
  const QString user = Namespace("user"), mounts = Namespace("mnt");
  const QString refused = PrivateMounts::EnterInProcess();
  std::printf("refused: %s\n", qPrintable(refused));
  std::printf("uid: %s\n", ::geteuid() == uid ? "kept" : ::geteuid() == 0 ? "root" : "other");
  std::printf("user namespace: %s\n", Namespace("user") == user ? "kept" : "own");
  std::printf("mount namespace: %s\n", Namespace("mnt") == mounts ? "kept" : "own");
  return 0;
}

} // namespace

class PrivateMountsTest : public QObject {
  Q_OBJECT

private slots:
  void leavesTheProcessAsItWasOrEntersWhole_data() {
    QTest::addColumn<bool>("dumpable");
    QTest::addColumn<QString>("refusal"); // what the reason holds; empty: entered
    QTest::addColumn<QStringList>("after");
    QTest::newRow("id maps written") << true << QString()
                                     << QStringList{"uid: root", "user namespace: own",
                                                    "mount namespace: own"};
    QTest::newRow("id maps refused") << false << "id maps could not be written"
                                     << QStringList{"uid: kept", "user namespace: kept",
                                                    "mount namespace: kept"};
  }
  void leavesTheProcessAsItWasOrEntersWhole() {
    QFETCH(bool, dumpable);
    QFETCH(QString, refusal);
    QFETCH(QStringList, after);
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {kChildOption, dumpable ? QStringLiteral("dumpable") : QStringLiteral("not-dumpable")});
    QVERIFY(child.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0, qPrintable(err));
    QStringList lines = QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    QVERIFY2(lines.size() == 4 && lines[0].startsWith("refused: "), qPrintable(lines.join('\n') + err));
    const QString refused = lines.takeFirst().mid(9);
    if (refused.startsWith("unshare"))
      QSKIP(qPrintable("a user other than root may not have a user namespace here: " + refused));
    if (refusal.isEmpty())
      QVERIFY2(refused.isEmpty(), qPrintable(refused));
    else
      QVERIFY2(refused.contains(refusal), qPrintable(refused));
    QCOMPARE(lines, after);
  }
};

int main(int argc, char** argv) {
  // Before anything starts a thread: a process of several may not enter.
  if (argc == 3 && std::strcmp(argv[1], kChildOption) == 0)
    return EnterAsChild(std::strcmp(argv[2], "dumpable") == 0);
  QCoreApplication app(argc, argv);
  PrivateMountsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "PrivateMountsTest.moc"
