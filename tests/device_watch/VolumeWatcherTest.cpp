/*
 * Drives the volume watcher, MacVolumePlugAndPlay, with a fake volume table and checks what its
 * observers hear. A table kept by the test is handed to VolumeNotificationCenter as its volume
 * source. Mounting appends to that table and registers the folder with Volumes, and a rescan makes
 * the center compare tables and post mount and unmount notifications. Scripted rows run steps
 * through Run and compare the WatchLog with the expected lines. Other slots feed notifications to
 * a handler directly, test the table comparison alone, or check that one observer's failure leaves
 * later changes announced. init clears all shared state before each row.
 */
#include "Exceptions.h"
#include "MacVolumePlugAndPlay.h"
#include "RecordingObserver.h"
#include "UncaughtExceptions.h"
#include "VolumeNotificationCenter.h"
#include "Volumes.h"
#include "iPodConnectionListener.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Volumes are folders of a temporary tree that the test mounts and unmounts by
// registering them and feeding the watcher a table of its own.
class VolumeWatcherTest : public QObject {
  Q_OBJECT

  QTemporaryDir _tmp;
  // The table the source returns, in mount order. A volume on this table but not registered with
  // Volumes is a stray.
  QList<VolumeInfo> _table;
  // When set, the source returns no table at all, like a failed read.
  bool _readFails = false;
  bool _namedByTheTable = false; // the watcher reads the volume table itself, names and all
  WatchLog _log;
  // One observer per name for the current test, so repeated registrations use the same object.
  QHash<QString, std::shared_ptr<RecordingObserver>> _observers;
  // Made by the first page opening and tagged L, so notifications from it read "/L".
  std::shared_ptr<iPodConnectionListener> _listener;

  QString VolumePath(const QString& name) const { return _tmp.path() + QStringLiteral("/vols/") + name; }

  // With `registered` false the volume is a stray: it is on the table but unknown to Volumes.
  void Mount(const QString& name, bool registered = true) {
    if (registered) Volumes::Register(VolumePath(name));
    _table.append({name, VolumePath(name)});
  }
  void Unmount(const QString& name) {
    Volumes::Unregister(VolumePath(name));
    // Removes every table entry with that name, not just the first.
    _table.removeIf([&](const VolumeInfo& v) { return v.Name == name; });
  }
  void Rescan() {
    VolumeNotificationCenter* center = VolumeNotificationCenter::Workspace();
    // A failing QVERIFY here only returns from Rescan, which is why scripts checks
    // QTest::currentTestFailed after each step.
    QVERIFY(center);
    center->Rescan();
    // Waits for the listener's checks so that the page's lines are in the log before the next
    // step.
    AwaitChecks();
  }
  // The listener's answers come back through the event loop.
  void AwaitChecks() {
    // Without a listener nothing runs asynchronously, so there is nothing to wait for.
    if (_listener) QVERIFY(QTest::qWaitFor([&] { return _listener->ChecksUnderWay() == 0; }, 30000));
  }
  std::shared_ptr<RecordingObserver> Observer(const QString& who) {
    auto& observer = _observers[who];
    if (!observer) observer = std::make_shared<RecordingObserver>(who, _log);
    return observer;
  }
  // What the device selection page does when it opens: itself on the listener,
  // then the listener (behind spy "L") on the watcher.
  void OpenPage(const QString& who) {
    // Only the first page makes the listener; a second page joins the same one.
    if (!_listener) {
      _listener = std::make_shared<iPodConnectionListener>();
      _log.SubjectTags.insert(_listener.get(), QStringLiteral("L"));
    }
    _listener->AddObserver(Observer(who), DeviceEventData::kConnected);
    _listener->AddObserver(Observer(who), DeviceEventData::kDisconnected);
    auto spy = Observer(QStringLiteral("L"));
    // The spy logs each watcher notification as L/W, then hands it to the listener, which decides
    // whether to tell the pages.
    spy->Forward = _listener;
    // The spy is registered again at each page opening. The "second page opening repeats nothing"
    // row shows that it then hears each Disconnected twice, while nothing already mounted is
    // announced again.
    MacVolumePlugAndPlay::AddObserver(spy, DeviceEventData::kConnected);
    MacVolumePlugAndPlay::AddObserver(spy, DeviceEventData::kDisconnected);
    AwaitChecks();
  }

  // A step is a verb and the rest. "watch A Connected" registers A on the watcher for that event,
  // "page P" opens a page, "mount" and "stray" add a volume (registered or not), "unmount" removes
  // one, and "fail" and "recover" switch the failed read. Every verb except watch and page ends
  // with a rescan. The comma operator keeps each branch a single statement.
  void Run(const QString& step) {
    const QString verb = step.section(QLatin1Char(' '), 0, 0);
    const QString rest = step.section(QLatin1Char(' '), 1);
    if (verb == QLatin1String("watch"))
      MacVolumePlugAndPlay::AddObserver(Observer(rest.section(QLatin1Char(' '), 0, 0)),
                                        rest.section(QLatin1Char(' '), 1));
    else if (verb == QLatin1String("page"))
      OpenPage(rest);
    else if (verb == QLatin1String("mount") || verb == QLatin1String("stray"))
      Mount(rest, verb == QLatin1String("mount")), Rescan();
    else if (verb == QLatin1String("unmount"))
      Unmount(rest), Rescan();
    else if (verb == QLatin1String("fail") || verb == QLatin1String("recover"))
      _readFails = verb == QLatin1String("fail"), Rescan();
    else
      QFAIL(qPrintable(QStringLiteral("unknown step: ") + step));
  }

  // Builds a did-mount notification carrying `volume` under the URL key, in the form the center
  // posts.
  static VolumeNotification MountOf(const QVariant& volume) {
    return {VolumeNotification::kDidMount, {{VolumeNotification::kVolumeUrlKey, volume}}};
  }

private slots:
  // Makes iPod_Control folders in three letter cases, plain volumes, a stray, and two folders both
  // named SHARED under different parents.
  void initTestCase() {
    QVERIFY(_tmp.isValid());
    for (const char* folder : {"media", "vols/Quill Pod/iPod_Control", "vols/Loud Pod/IPOD_CONTROL",
                               "vols/Quiet Pod/ipod_control", "vols/Backup Disk", "vols/Camera", "vols/Stray",
                               "vols/alice/SHARED/iPod_Control", "vols/bob/SHARED/iPod_Control"})
      QVERIFY(QDir().mkpath(_tmp.filePath(QString::fromUtf8(folder))));
    Volumes::SetMediaRoots({_tmp.filePath(QStringLiteral("media"))});
    // The source is read at each rescan. It returns nothing when reads fail; otherwise it returns
    // the test's table or, for the same-name test, the list Volumes keeps.
    VolumeNotificationCenter::SetVolumeSource([this]() -> std::optional<QList<VolumeInfo>> {
      if (_readFails) return std::nullopt;
      return _namedByTheTable ? Volumes::List() : _table;
    });
  }
  // Clears the watcher's registrations, the Volumes registrations and every field before each row,
  // so rows never see each other's observers or volumes.
  void init() {
    MacVolumePlugAndPlay::Reset();
    Volumes::ClearRegistered();
    _table.clear();
    _readFails = false;
    _namedByTheTable = false;
    _log = WatchLog{};
    // Paths under the temporary tree print as <tmp>, so the expected lines do not depend on where
    // the tree lies.
    _log.TempRoot = _tmp.path();
    _observers.clear();
    _listener.reset();
  }
  // The source lambda captures this, so it is removed before the test object goes.
  void cleanupTestCase() {
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::SetVolumeSource(nullptr);
    Volumes::ClearRegistered();
  }

  void scripts_data() {
    QTest::addColumn<QStringList>("mounted");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("told");
    // Volumes present before anything observes the watcher are told as connections when the spy
    // registers. The listener passes only Quill Pod, the one with iPod_Control, on to P, and its
    // answer comes after the spy's three lines.
    QTest::newRow("three volumes, one iPod")
        << QStringList{"Quill Pod", "Backup Disk", "Camera"}
        << QStringList{"page P", "unmount Quill Pod", "unmount Camera"}
        << QStringList{
               "L/W Connected Quill Pod:",    "L/W Connected Backup Disk:",  "L/W Connected Camera:",
               "P/L Connected Quill Pod:",    "L/W Disconnected Quill Pod:", "P/L Disconnected Quill Pod:",
               "L/W Disconnected Camera:"};
    // The device's own file system ignores case, and so does the test for its folder.
    QTest::newRow("iPod_Control in any case")
        << QStringList{} << QStringList{"page P", "mount Loud Pod", "mount Camera", "mount Quiet Pod",
                                        "unmount Loud Pod"}
        << QStringList{"L/W Connected Loud Pod:",   "P/L Connected Loud Pod:",  "L/W Connected Camera:",
                       "L/W Connected Quiet Pod:",  "P/L Connected Quiet Pod:", "L/W Disconnected Loud Pod:",
                       "P/L Disconnected Loud Pod:"};
    // Only A, the first observer on the watcher, hears the volumes already present; B, added
    // later, hears only later changes. As the newest, B hears Backup Disk before A. A is not on
    // Disconnected, so Camera's going reaches B alone.
    QTest::newRow("observer added late")
        << QStringList{"Quill Pod", "Camera"}
        << QStringList{"watch A Connected", "watch B Connected", "watch B Disconnected", "mount Backup Disk",
                       "unmount Camera"}
        << QStringList{"A/W Connected Quill Pod:", "A/W Connected Camera:", "B/W Connected Backup Disk:",
                       "A/W Connected Backup Disk:", "B/W Disconnected Camera:"};
    // When A first registers it is only on Disconnected, so the already-mounted Quill Pod is never
    // told as Connected. The unmount and the remount are both told.
    QTest::newRow("Disconnected registered first")
        << QStringList{"Quill Pod"}
        << QStringList{"watch A Disconnected", "watch A Connected", "unmount Quill Pod", "mount Quill Pod"}
        << QStringList{"A/W Disconnected Quill Pod:", "A/W Connected Quill Pod:"};
    QTest::newRow("second page opening repeats nothing")
        << QStringList{"Quill Pod"} << QStringList{"page P", "page Q", "unmount Quill Pod"}
        << QStringList{
               "L/W Connected Quill Pod:",    "P/L Connected Quill Pod:",    "L/W Disconnected Quill Pod:",
               "Q/L Disconnected Quill Pod:", "P/L Disconnected Quill Pod:", "L/W Disconnected Quill Pod:"};
    // A volume can come, go and come again, and each change is told to both the spy and the page.
    QTest::newRow("remount") << QStringList{}
                             << QStringList{"page P", "mount Quill Pod", "unmount Quill Pod",
                                            "mount Quill Pod"}
                             << QStringList{"L/W Connected Quill Pod:",    "P/L Connected Quill Pod:",
                                            "L/W Disconnected Quill Pod:", "P/L Disconnected Quill Pod:",
                                            "L/W Connected Quill Pod:",    "P/L Connected Quill Pod:"};
    // A stray is announced by its path, not by a name and colon, and its unmount is never
    // announced.
    QTest::newRow("path text not name and colon: never withdrawn")
        << QStringList{}
        << QStringList{"watch A Connected", "watch A Disconnected", "stray Stray", "unmount Stray"}
        << QStringList{"A/W Connected <tmp>/vols/Stray"};
    // A failed read is not taken as every volume gone, nor the recovery as every volume back.
    // Camera is told gone once, at its real unmount.
    QTest::newRow("failed read announces nothing")
        << QStringList{"Camera"} << QStringList{"watch A Disconnected", "fail", "recover", "unmount Camera"}
        << QStringList{"A/W Disconnected Camera:"};
  }
  void scripts() {
    QFETCH(QStringList, mounted);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, told);
    // The starting volumes go onto the table without a rescan, before anything observes the
    // watcher.
    for (const QString& name : mounted)
      Mount(name);
    for (const QString& step : steps) {
      Run(step);
      // Helpers report failures by returning from themselves, so the script stops here rather than
      // run on after a failure.
      if (QTest::currentTestFailed()) return;
    }
    QCOMPARE(_log.Lines, told);
  }

  // Each row is a malformed notification and the exception the handler should raise; `registered`
  // says whether A is on the watcher first. In no row is anything told.
  void badMountNotification_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariantHash>("userInfo");
    QTest::addColumn<QString>("exceptionType");
    QTest::addColumn<bool>("registered");
    const QString mount = VolumeNotification::kDidMount;
    const QString unmount = VolumeNotification::kDidUnmount;
    QTest::newRow("mount without volume")
        << mount << QVariantHash{} << QStringLiteral("RuntimeException") << true;
    QTest::newRow("mount of a nil volume")
        << mount << QVariantHash{{VolumeNotification::kVolumeUrlKey, QVariant::fromValue(FolderItem())}}
        << QStringLiteral("NilObjectException") << true;
    QTest::newRow("mount of a text") << mount
                                     << QVariantHash{{VolumeNotification::kVolumeUrlKey,
                                                      QStringLiteral("Quill Pod:")}}
                                     << QStringLiteral("IllegalCastException") << true;
    QTest::newRow("unmount without name")
        << unmount << QVariantHash{} << QStringLiteral("RuntimeException") << true;
    // With no observer registered, even a well-formed mount of / raises NilObjectException.
    QTest::newRow("mount before any registration")
        << mount
        << QVariantHash{{VolumeNotification::kVolumeUrlKey, DeviceEventData::FromFolderItem(FolderItem("/"))}}
        << QStringLiteral("NilObjectException") << false;
  }
  void badMountNotification() {
    QFETCH(QString, name);
    QFETCH(QVariantHash, userInfo);
    QFETCH(QString, exceptionType);
    QFETCH(bool, registered);
    if (registered) {
      MacVolumePlugAndPlay::AddObserver(Observer(QStringLiteral("A")), DeviceEventData::kConnected);
      MacVolumePlugAndPlay::AddObserver(Observer(QStringLiteral("A")), DeviceEventData::kDisconnected);
    }
    // A handler of the test's own, fed directly rather than through the center.
    MacVolumePlugAndPlay handler;
    QString caught;
    try {
      handler.Event_GotNotification({name, userInfo});
    } catch (const RuntimeException& e) {
      caught = QString::fromLatin1(e.TypeName());
    }
    QCOMPARE(caught, exceptionType);
    QCOMPARE(_log.Lines, QStringList{});
  }

  // Two mounts of the same volume both announce Connected, but of two unmounts only the first
  // announces Disconnected.
  void secondMountReplacesAndAnnouncesAgain() {
    MacVolumePlugAndPlay::AddObserver(Observer(QStringLiteral("A")), DeviceEventData::kConnected);
    MacVolumePlugAndPlay::AddObserver(Observer(QStringLiteral("A")), DeviceEventData::kDisconnected);
    Volumes::Register(VolumePath(QStringLiteral("Camera")));
    MacVolumePlugAndPlay handler;
    const QVariant camera = DeviceEventData::FromFolderItem(FolderItem(VolumePath(QStringLiteral("Camera"))));
    handler.Event_GotNotification(MountOf(camera));
    handler.Event_GotNotification(MountOf(camera));
    const VolumeNotification gone{VolumeNotification::kDidUnmount,
                                  {{VolumeNotification::kVolumeLocalizedNameKey, QStringLiteral("Camera")}}};
    handler.Event_GotNotification(gone);
    handler.Event_GotNotification(gone);
    QCOMPARE(_log.Lines,
             (QStringList{"A/W Connected Camera:", "A/W Connected Camera:", "A/W Disconnected Camera:"}));
  }

  // Two iPods at folders of one name: the going and coming of the first is all
  // that is told; the second keeps its name throughout, and is never told gone.
  void sameNamedVolumesKeepTheirNames() {
    // Names come from Volumes::List here. alice's folder, registered first, is SHARED and bob's is
    // SHARED 2.
    _namedByTheTable = true;
    const QString alice = VolumePath(QStringLiteral("alice/SHARED"));
    Volumes::Register(alice);
    OpenPage(QStringLiteral("P"));
    Volumes::Register(VolumePath(QStringLiteral("bob/SHARED")));
    Rescan();
    // alice's going and coming are told under SHARED each time. bob keeps SHARED 2 throughout and
    // is never told gone.
    Volumes::Unregister(alice);
    Rescan();
    Volumes::Register(alice);
    Rescan();
    QCOMPARE(_log.Lines,
             (QStringList{"L/W Connected SHARED:", "P/L Connected SHARED:", "L/W Connected SHARED 2:",
                          "P/L Connected SHARED 2:", "L/W Disconnected SHARED:", "P/L Disconnected SHARED:",
                          "L/W Connected SHARED:", "P/L Connected SHARED:"}));
  }

  // Each change is its own event: an observer's failure on one must not swallow the others.
  void observerFailureDoesNotStopOtherChanges() {
    QList<std::exception_ptr> uncaught;
    // Exceptions that leave an observer go to the uncaught-exception handler, which collects them
    // here. The previous handler is kept so it can be put back.
    const auto previous = platform::SetUncaughtExceptionHandler([&](std::exception_ptr e) { uncaught << e; });
    auto failing = Observer(QStringLiteral("F"));
    // Throws on its first call only. It clears itself first, so Camera's notification goes through
    // normally.
    failing->OnNotify = [&] {
      failing->OnNotify = nullptr;
      throw IOException(QStringLiteral("page gone"));
    };
    // Registered while the table is still empty, so both volumes arrive as separate changes in one
    // rescan.
    MacVolumePlugAndPlay::AddObserver(failing, DeviceEventData::kConnected);
    Mount(QStringLiteral("Quill Pod"));
    Mount(QStringLiteral("Camera"));
    Rescan();
    // Restored before the checks, because a failing QCOMPARE returns and would leave the handler
    // pointing at the local list.
    platform::SetUncaughtExceptionHandler(previous);
    QCOMPARE(_log.Lines, (QStringList{"F/W Connected Quill Pod:", "F/W Connected Camera:"}));
    // One exception, from the first change; the second change was still told.
    QCOMPARE(uncaught.size(), 1);
    QVERIFY_THROWS_EXCEPTION(IOException, std::rethrow_exception(uncaught.first()));
  }

  void differences_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<QStringList>("changes");
    // Tables are written as "name=path" lines.
    QTest::newRow("nothing changed") << QStringList{"A=/m/A"} << QStringList{"A=/m/A"} << QStringList{};
    QTest::newRow("mount and unmount") << QStringList{"A=/m/A", "B=/m/B"} << QStringList{"B=/m/B", "C=/m/C"}
                                       << QStringList{"unmount A", "mount /m/C"};
    // Volumes are matched by name and path together. IPOD moving to /m/b counts as unmounts of
    // IPOD and IPOD 2 plus a mount of that path, and the unmounts are listed before the mounts.
    QTest::newRow("renamed") << QStringList{"IPOD=/m/a/IPOD", "IPOD 2=/m/b/IPOD"}
                             << QStringList{"IPOD=/m/b/IPOD"}
                             << QStringList{"unmount IPOD", "unmount IPOD 2", "mount /m/b/IPOD"};
  }
  void differences() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(QStringList, changes);
    // Splits each line at its first '=' into a name and a path.
    const auto table = [](const QStringList& lines) {
      QList<VolumeInfo> volumes;
      for (const QString& line : lines)
        volumes.append({line.section('=', 0, 0), line.section('=', 1)});
      return volumes;
    };
    QStringList found;
    for (const VolumeNotification& n : VolumeNotificationCenter::Differences(table(before), table(after))) {
      // An unmount carries the volume's localized name and a mount carries its URL as a folder
      // item, so each is printed by what it carries.
      if (n.Name == VolumeNotification::kDidUnmount)
        found << QStringLiteral("unmount ") +
                     n.UserInfo.value(VolumeNotification::kVolumeLocalizedNameKey).toString();
      else
        found << QStringLiteral("mount ") +
                     DeviceEventData::ToFolderItem(n.UserInfo.value(VolumeNotification::kVolumeUrlKey))
                         .NativePath();
    }
    QCOMPARE(found, changes);
  }
};

} // namespace

// Runs every slot of the class and returns nonzero when any slot failed.
int RunVolumeWatcherTest(int argc, char** argv) {
  VolumeWatcherTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "VolumeWatcherTest.moc"
