// The pages' calls to an iPod whose volume holds one (a slowfs view that holds
// every operation while a file of the test exists, mounted in a private mount
// namespace): only the first call reaches the volume, the others wait behind it
// on the device's one thread, and each page is told after WaitNotice::kAfterMs
// that the device does not answer; once the volume answers, each page has its
// answer. Where FUSE cannot be mounted, the test says why and is skipped.

#include "PrivateMounts.h"
#include "ProcessThreads.h"
#include "SlowFsMount.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <StandardFileSystem.h>
#include <Thread.h>
#include <Volumes.h>
#include <WindowThread.h>
#include <algorithm>
#include <unistd.h>

namespace {

constexpr int kDeadlineMs = 30000;

QString& NoHeldVolume() {
  static QString why;
  return why;
}

// The volume's operations slowfs holds now.
int HeldOperations(const QString& log) {
  QFile file(log);
  return file.open(QIODevice::ReadOnly)
             ? int(QString::fromUtf8(file.readAll()).count(QStringLiteral("held ")))
             : 0;
}

} // namespace

class HeldVolumeTest : public QObject {
  Q_OBJECT

private slots:
  void callsToAHeldVolumeWaitBehindTheHeldOne() {
    if (!NoHeldVolume().isEmpty()) QSKIP(qPrintable(NoHeldVolume()));
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString source = tmp.filePath(QStringLiteral("src"));
    QVERIFY(QDir().mkpath(source + QStringLiteral("/iPod_Control/Device")));
    QFile sysInfo(source + QStringLiteral("/iPod_Control/Device/SysInfo"));
    QVERIFY(sysInfo.open(QIODevice::WriteOnly) && sysInfo.write("pod") == 3);
    sysInfo.close();
    const QString root = tmp.filePath(QStringLiteral("vols/Pod"));
    const QString holdFile = tmp.filePath(QStringLiteral("hold"));
    const QString log = tmp.filePath(QStringLiteral("slowfs.log"));
    const SlowFsMount mount(source, root,
                            {QStringLiteral("hold=") + holdFile, QStringLiteral("log=") + log,
                             QStringLiteral("entry_timeout=0"), QStringLiteral("attr_timeout=0"),
                             QStringLiteral("negative_timeout=0")},
                            kDeadlineMs);
    QVERIFY(mount.Mounted());
    Volumes::SetMediaRoots({tmp.filePath(QStringLiteral("media"))});
    Volumes::Register(root);
    const auto pod = std::make_shared<StandardFileSystem>(
        FolderItem(root), QStringLiteral("Pod"), QStringLiteral("iPod_Control/iTunes/"),
        QStringLiteral("iPod_Control/"), QStringLiteral("iPod_Control/Artwork/"), QStringLiteral("Photos/"));
    const QString path = pod->DriveLetter + QStringLiteral(":iPod_Control:Device:SysInfo");
    QVERIFY(pod->FileExists(path));
    // The fibers' own time keeper runs before the threads are counted.
    Thread first([] {});
    first.Run();
    QVERIFY(QTest::qWaitFor([&] { return !first.IsRunning(); }, kDeadlineMs));
    const int before = ProcessThreads();
    QVERIFY(QFile(holdFile).open(QIODevice::WriteOnly));

    constexpr int kPages = 6;
    QList<bool> told(kPages, false), found(kPages, false);
    std::vector<std::unique_ptr<Thread>> pages;
    for (int page = 0; page < kPages; ++page) {
      pages.push_back(std::make_unique<Thread>([&, page] {
        const platform::WaitNotice notice([&told, page](unsigned waiting) {
          if (waiting & platform::WaitNotice::Device) told[page] = true;
        });
        found[page] = pod->FileExists(path);
      }));
      pages.back()->Run();
    }
    const bool allTold = QTest::qWaitFor([&] { return !told.contains(false); }, kDeadlineMs);
    const int held = HeldOperations(log);
    const int threads = ProcessThreads() - before;
    QFile::remove(holdFile);
    QVERIFY2(allTold, "a page was never told that the device does not answer");
    QCOMPARE(held, 1);
    QVERIFY2(threads <= 1, qPrintable(QString::number(threads)));
    QVERIFY(QTest::qWaitFor(
        [&] {
          return std::none_of(pages.begin(), pages.end(), [](const auto& p) { return p->IsRunning(); });
        },
        kDeadlineMs));
    QCOMPARE(found, QList<bool>(kPages, true));
    Volumes::Unregister(root);
  }
};

int main(int argc, char** argv) {
  // First thing: only a process with a single thread may enter a namespace.
  NoHeldVolume() = PrivateMounts::EnterInProcess();
  if (NoHeldVolume().isEmpty() && ::access("/dev/fuse", R_OK | W_OK) != 0)
    NoHeldVolume() = QStringLiteral("/dev/fuse cannot be opened");
  QCoreApplication app(argc, argv);
  HeldVolumeTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "HeldVolumeTest.moc"
