// A volume whose iPod check hangs (a slowfs view that holds every call) holds
// up neither the window's thread nor the volumes that come after it.
#include "MacVolumePlugAndPlay.h"
#include "RecordingObserver.h"
#include "SlowFsMount.h"
#include "VolumeNotificationCenter.h"
#include "Volumes.h"
#include "iPodConnectionListener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

QString& NoHeldVolume(); // why no slowfs can be mounted here (main.cpp), or nothing

namespace {

constexpr int kDeadlineMs = 30000;

// Removes the hold file on every way out, before the view is unmounted.
struct Release {
  QString HoldFile;
  ~Release() { QFile::remove(HoldFile); }
};

class HeldCheckTest : public QObject {
  Q_OBJECT

private slots:
  void cleanup() {
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::SetVolumeSource(nullptr);
    Volumes::ClearRegistered();
  }

  void heldChecksHoldNothingElse_data() {
    QTest::addColumn<bool>("unmountedFirst");
    QTest::newRow("released") << false;
    QTest::newRow("unmounted before its answer") << true;
  }
  void heldChecksHoldNothingElse() {
    QFETCH(bool, unmountedFirst);
    if (!NoHeldVolume().isEmpty()) QSKIP(qPrintable(NoHeldVolume()));
    QTemporaryDir tmp;
    QVERIFY(tmp.isValid());
    const QString root = tmp.path();
    for (const char* folder : {"media", "src/HeldPod/iPod_Control", "vols/Quill Pod/iPod_Control",
                               "vols/Loud Pod/IPOD_CONTROL", "vols/Backup Disk"})
      QVERIFY(QDir().mkpath(root + QLatin1Char('/') + QString::fromUtf8(folder)));
    const QString held = root + QStringLiteral("/vols/HeldPod");
    const QString holdFile = root + QStringLiteral("/hold");
    const QString log = root + QStringLiteral("/slowfs.log");
    SlowFsMount mount(root + QStringLiteral("/src/HeldPod"), held,
                      {QStringLiteral("hold=") + holdFile, QStringLiteral("log=") + log}, kDeadlineMs);
    QVERIFY(mount.Mounted());
    const Release release{holdFile};
    QVERIFY(QFile(holdFile).open(QIODevice::WriteOnly));

    QList<VolumeInfo> table;
    Volumes::SetMediaRoots({root + QStringLiteral("/media")});
    VolumeNotificationCenter::SetVolumeSource([&table]() -> std::optional<QList<VolumeInfo>> { return table; });
    WatchLog watchLog;
    watchLog.TempRoot = root;
    const auto listener = std::make_shared<iPodConnectionListener>();
    watchLog.SubjectTags.insert(listener.get(), QStringLiteral("L"));
    const auto page = std::make_shared<RecordingObserver>(QStringLiteral("P"), watchLog);
    listener->AddObserver(page, DeviceEventData::kConnected);
    listener->AddObserver(page, DeviceEventData::kDisconnected);
    MacVolumePlugAndPlay::AddObserver(listener, DeviceEventData::kConnected);
    MacVolumePlugAndPlay::AddObserver(listener, DeviceEventData::kDisconnected);
    const auto mountVolume = [&](const QString& name, const QString& path) {
      Volumes::Register(path);
      table.append({name, path});
      VolumeNotificationCenter::Workspace()->Rescan();
    };
    const auto listed = [&](const QString& name) {
      return watchLog.Lines.contains(QStringLiteral("P/L Connected ") + name + QLatin1Char(':'));
    };

    int ticks = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
    ticker.start(5);

    mountVolume(QStringLiteral("HeldPod"), held);
    for (const char* name : {"Quill Pod", "Backup Disk", "Loud Pod"})
      mountVolume(QString::fromUtf8(name), root + QStringLiteral("/vols/") + QString::fromUtf8(name));
    // The volumes after the held one are listed while its check waits, and
    // the window's thread goes on meanwhile.
    QVERIFY(QTest::qWaitFor([&] { return listed("Quill Pod") && listed("Loud Pod"); }, kDeadlineMs));
    QVERIFY(QTest::qWaitFor([&] { return listener->ChecksUnderWay() == 1; }, kDeadlineMs));
    QVERIFY2(!listed("HeldPod"), qPrintable(watchLog.Lines.join(u'\n')));
    const auto heldCalls = [&] {
      QFile file(log);
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).count(QStringLiteral("held "))
                                            : 0;
    };
    QVERIFY(QTest::qWaitFor([&] { return heldCalls() > 0; }, kDeadlineMs));
    const int ticksWhileHeld = ticks;
    QVERIFY(QTest::qWaitFor([&] { return ticks >= ticksWhileHeld + 5; }, kDeadlineMs));

    if (unmountedFirst) {
      // Gone from the table the watcher reads; its folder still answers as an
      // iPod once released, as a late answer does.
      table.removeIf([&](const VolumeInfo& v) { return v.MountPoint == held; });
      VolumeNotificationCenter::Workspace()->Rescan();
    }
    QFile::remove(holdFile);
    QVERIFY(QTest::qWaitFor([&] { return listener->ChecksUnderWay() == 0; }, kDeadlineMs));
    QCOMPARE(listed("HeldPod"), !unmountedFirst);
    QCOMPARE(watchLog.Lines.filter(QStringLiteral("Backup Disk")), QStringList{});
  }
};

} // namespace

int RunHeldCheckTest(int argc, char** argv) {
  HeldCheckTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "HeldCheckTest.moc"
