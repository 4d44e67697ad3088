// The export page copying from a device that is slow or hangs. The device tree
// is mounted through slowfs, a FUSE view of it that logs which thread asked
// for each operation and holds every operation while a file of the test
// exists. The window's thread never waits for the device: it asks the device
// for nothing while the copy and the format report run, and while the device
// hangs its event loop goes on, Stop ends the copy at once and the program
// quits: its process ends, its running-copy lock is free for the next start,
// and no file is left half written. The mounts are made in a private mount
// namespace; where FUSE cannot mount, the program is skipped.

#include "ChildOfTest.h"
#include "CopyingProgram.h"
#include "ExportHelpers.h"
#include "FirstThreadEnded.h"
#include "NotAnsweringLine.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "PrivateMounts.h"
#include "SingleInstance.h"
#include "SlowFsMount.h"
#include "StaticTextFlickerFree.h"
#include "Thread.h"

#include <QApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>
#include <unistd.h>

namespace {

constexpr int kDeadlineMs = 60000;

enum class Layout { ThumbnailFiles, OriginalPerPhoto };
// How the device's driver takes a caller that is interrupted while it holds
// its operation: it ends the operation (as the kernel's own drivers end a
// killed task's wait), or it holds on until the device answers.
enum class Driver { Interruptible, HoldsOn };

struct Tree {
  QByteArray Database;
  QMap<QString, QByteArray> Files;
  int Photos = 0;
};

// 40 photos in one shared thumbnail file, or 24 whose originals are each a file of their own.
Tree TreeOf(Layout layout) {
  if (layout == Layout::ThumbnailFiles) return {NoiseDatabase(40, 4), NoiseFiles(), 40};
  using namespace PhotoDbFixture;
  Tree tree;
  tree.Photos = 24;
  const QByteArray jpeg = PhotoJpeg(96, 64);
  QList<QByteArray> images, items;
  for (int i = 0; i < tree.Photos; ++i) {
    const QString name = QStringLiteral("Thumbs/Original%1.ithmb").arg(i);
    tree.Files.insert(name, jpeg);
    const QByteArray path = Utf16(QLatin1Char(':') + QString(name).replace(u'/', u':'));
    images << Mhii(100 + i, {Mhod(2, Mhni(1, 0, std::uint32_t(jpeg.size()), StringMhod(3, path)))});
    items << Mhia(100 + i);
  }
  const QList<QByteArray> albums{Mhba(1, {StringMhod(1, Utf16("Library"))}, items),
                                 Mhba(2, {StringMhod(1, Utf16("Originals"))}, items)};
  tree.Database = Mhfd({Mhsd(1, Mhli(images)), Mhsd(2, Mhla(albums)), Mhsd(3, Mhlf({}))});
  return tree;
}

// A device tree seen through slowfs while it lives; every lookup reaches slowfs.
class SlowDevice {
public:
  SlowDevice(const QString& home, Layout layout, Driver driver = Driver::HoldsOn)
      : Photos(TreeOf(layout).Photos), _home(home), _written(WriteTree(home + "/tree", layout)),
        _mount(home + "/tree", home + "/vols/Pod",
               QStringList{"log=" + LogFile(), "hold=" + HoldFile(), "entry_timeout=0", "attr_timeout=0",
                           "negative_timeout=0"} +
                   (driver == Driver::Interruptible ? QStringList{"interruptible"} : QStringList{}),
               kDeadlineMs) {}
  ~SlowDevice() { Release(); }

  QString Root() const { return _written && _mount.Mounted() ? _home + "/vols/Pod" : QString(); }
  // From now on every operation waits until Release.
  void Hold() { QFile(HoldFile()).open(QIODevice::WriteOnly); }
  void Release() const { QFile::remove(HoldFile()); }
  // The operations slowfs was asked for, in order, each "[held ]<op> <thread id> <path>".
  QStringList Log() const {
    QFile log(LogFile());
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }
  bool SomethingHeld() const { return !Log().filter(QRegularExpression("^held ")).isEmpty(); }

  // While it exists, every operation waits.
  QString HoldFile() const { return _home + "/hold"; }

  const int Photos;

private:
  static bool WriteTree(const QString& root, Layout layout) {
    const Tree tree = TreeOf(layout);
    return PhotoDbFixture::WriteDeviceTree(root, tree.Database, tree.Files);
  }
  QString LogFile() const { return _home + "/slowfs.log"; }

  QString _home;
  bool _written;
  SlowFsMount _mount; // last: unmounted first
};

// The operations of `log` from `from` on that the thread `thread` asked for.
QStringList AskedBy(const QStringList& log, qsizetype from, pid_t thread) {
  QStringList asked;
  const QString id = QStringLiteral(" %1 ").arg(thread);
  for (qsizetype i = from; i < log.size(); ++i)
    if (log[i].contains(id)) asked << log[i];
  return asked;
}

// The event loop beats into it while it lives, and a thread of its own lets
// the device go when no beat came by the deadline: a window's thread stuck in
// a device operation comes back, and the test fails instead of hanging.
class Watchdog {
public:
  explicit Watchdog(const SlowDevice& device) : _device(device), _thread([this] { Watch(); }) {
    QObject::connect(&_beat, &QTimer::timeout, [this] {
      const std::lock_guard lock(_lock);
      ++_beats;
      _changed.notify_all();
    });
    _beat.start(10);
  }
  ~Watchdog() {
    {
      const std::lock_guard lock(_lock);
      _done = true;
    }
    _changed.notify_all();
    _thread.join();
  }

  // Whether the event loop beats on from now, and never stood still so long
  // that the device had to be let go.
  bool GoesOn() {
    const int from = Beats();
    return QTest::qWaitFor([&] { return Beats() > from + 1; }, kDeadlineMs) && !Fired();
  }
  bool Fired() {
    const std::lock_guard lock(_lock);
    return _fired;
  }

private:
  int Beats() {
    const std::lock_guard lock(_lock);
    return _beats;
  }
  void Watch() {
    std::unique_lock lock(_lock);
    while (!_done) {
      const int seen = _beats;
      if (!_changed.wait_for(lock, std::chrono::milliseconds(kDeadlineMs / 2),
                             [&] { return _done || _beats != seen; })) {
        _fired = true;
        _device.Release();
      }
    }
  }

  const SlowDevice& _device;
  QTimer _beat;
  std::mutex _lock;
  std::condition_variable _changed;
  bool _done = false;
  int _beats = 0;
  bool _fired = false;
  std::thread _thread;
};

PhotoExporterFinishedForm* WaitForResult(PhotoExporterForm* exporter) {
  if (!QTest::qWaitFor([] { return TopPageAs<PhotoExporterFinishedForm>() != nullptr; }, kDeadlineMs) ||
      !QTest::qWaitFor([&] { return !exporter->Thread1().IsRunning(); }, kDeadlineMs))
    return nullptr;
  return TopPageAs<PhotoExporterFinishedForm>();
}

// The threads of `process` that wait for a FUSE file system (the device) to
// answer, as the kernel tells where each thread waits; -1 where it does not tell.
int ThreadsWaitingForTheDevice(pid_t process = ::getpid()) {
  int waiting = 0;
  bool told = false;
  QDirIterator tasks(QStringLiteral("/proc/%1/task").arg(process), QDir::Dirs | QDir::NoDotAndDotDot);
  while (tasks.hasNext()) {
    QFile where(tasks.next() + "/wchan");
    if (!where.open(QIODevice::ReadOnly)) continue;
    const QByteArray name = where.readAll();
    told = told || (!name.isEmpty() && name != "0");
    if (name.contains("request_wait_answer") || name.startsWith("fuse_")) ++waiting;
  }
  return told ? waiting : -1;
}

// Files in `folder` that are no finished photo: hidden names a file stood
// under while it was written.
QStringList HiddenFilesUnder(const QString& folder) {
  QStringList hidden;
  QDirIterator all(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (all.hasNext())
    if (const QString path = all.next(); QFileInfo(path).fileName().startsWith(u'.')) hidden << path;
  return hidden;
}

// The program copying from `device` in a process of its own (CopyingProgram).
class ProgramProcess {
public:
  explicit ProgramProcess(const SlowDevice& device) {
    // LeakSanitizer stops every thread as the process exits, which a thread
    // that the device holds cannot do: the process would never end.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=0");
    _process.setProcessEnvironment(environment);
    _process.setProcessChannelMode(QProcess::ForwardedChannels);
    EndWithTest(_process);
    _process.start(PrivateMounts::ThisProgram(),
                   {CopyingProgram::kArgument, device.Root(), device.HoldFile()});
  }
  ~ProgramProcess() {
    if (_process.state() == QProcess::NotRunning) return;
    _process.kill();
    _process.waitForFinished(kDeadlineMs);
  }

  pid_t Id() const { return static_cast<pid_t>(_process.processId()); }
  bool Started() { return _process.waitForStarted(kDeadlineMs); }
  void Quit(bool bySignal) {
    if (bySignal)
      ::kill(Id(), SIGTERM);
    else
      _process.write("quit\n");
  }
  bool Ended() { return _process.state() == QProcess::NotRunning || _process.waitForFinished(kDeadlineMs); }
  bool EndedWell() const { return _process.exitStatus() == QProcess::NormalExit && _process.exitCode() == 0; }

private:
  QProcess _process;
};

} // namespace
Q_DECLARE_METATYPE(Layout)
Q_DECLARE_METATYPE(Driver)

class ExportSlowDeviceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;

  QString Export() const { return _world->Pictures() + "/Snapwick 1"; }

  // The device on the volume at `root`, loaded as the device list loads it.
  std::shared_ptr<iPod> Load(const QString& root) {
    Volumes::Register(root);
    _world->volumes << root;
    if (MainWindowFWS::Instance().PageCount() == 0) (new HelperWindowFWS())->Show(true);
    return iPod::CreateiPod(FolderItem(root));
  }

  // The summary page of `pod`, its format report under way, and the copy
  // started on two workers; null when any of it failed.
  static PhotoExporterForm* StartCopy(const std::shared_ptr<iPod>& pod, winBasic*& summary) {
    summary = new winBasic();
    summary->Show(pod);
    if (!ClickToolbar("tbrHardDrive")) return nullptr;
    auto* exporter = TopPageAs<PhotoExporterForm>();
    if (exporter) exporter->Options.Workers = 2;
    return exporter;
  }

private slots:
  void init() { _world = std::make_unique<PagesWorld>(); }
  void cleanup() {
    MainWindowFWS::DestroyInstance();
    _world.reset();
  }

  // Loading the device reads it here; from then on the copy and the report
  // leave every operation on the device to other threads.
  void windowsThreadAsksTheDeviceNothing_data() {
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<int>("stopAt"); // 0: never
    QTest::newRow("thumbnail files") << Layout::ThumbnailFiles << 0;
    QTest::newRow("an original per photo") << Layout::OriginalPerPhoto << 0;
    QTest::newRow("an original per photo, stopped") << Layout::OriginalPerPhoto << 3;
  }
  void windowsThreadAsksTheDeviceNothing() {
    QFETCH(Layout, layout);
    QFETCH(int, stopAt);
    SlowDevice device(_world->home.path(), layout);
    QVERIFY(!device.Root().isEmpty());
    const auto pod = Load(device.Root());
    QVERIFY(pod);
    const qsizetype loaded = device.Log().size();
    winBasic* summary = nullptr;
    PhotoExporterForm* exporter = StartCopy(pod, summary);
    QVERIFY(exporter);
    if (stopAt > 0)
      exporter->AfterPhoto = [&](int photo) {
        if (photo == stopAt) ClickToolbar("tbrStop");
      };
    QVERIFY(WaitForResult(exporter));
    QVERIFY(QTest::qWaitFor([&] { return !summary->thrLogPhotoInformation().IsRunning(); }, kDeadlineMs));
    const int written = TallyOf(Export()).Photos;
    QVERIFY2(stopAt > 0 ? written < device.Photos : written == device.Photos,
             qPrintable(QString::number(written)));
    // The workers read the photos from the device.
    QVERIFY(device.Log().size() > loaded);
    const QStringList asked = AskedBy(device.Log(), loaded, ::gettid());
    QVERIFY2(asked.isEmpty(), qPrintable(asked.mid(0, 10).join(u'\n')));
  }

  // The device hangs after the second photo: the window's event loop goes on,
  // and so it does after Stop, which ends the copy once the device answers,
  // and after the program quits.
  void deviceHangs_data() {
    QTest::addColumn<Layout>("layout");
    QTest::addColumn<bool>("quit"); // else Stop is pressed
    QTest::newRow("thumbnail files, Stop") << Layout::ThumbnailFiles << false;
    QTest::newRow("an original per photo, Stop") << Layout::OriginalPerPhoto << false;
    QTest::newRow("thumbnail files, quit") << Layout::ThumbnailFiles << true;
    QTest::newRow("an original per photo, quit") << Layout::OriginalPerPhoto << true;
  }
  void deviceHangs() {
    QFETCH(Layout, layout);
    QFETCH(bool, quit);
    SlowDevice device(_world->home.path(), layout);
    QVERIFY(!device.Root().isEmpty());
    winBasic* summary = nullptr;
    PhotoExporterForm* exporter = StartCopy(Load(device.Root()), summary);
    QVERIFY(exporter);
    Watchdog watchdog(device);
    exporter->AfterPhoto = [&](int photo) {
      if (photo == 2) device.Hold();
    };
    QVERIFY(QTest::qWaitFor([&] { return device.SomethingHeld(); }, kDeadlineMs));
    QVERIFY2(watchdog.GoesOn(), "the event loop stood still while the device hung");
    if (quit) {
      MainWindowFWS::DestroyInstance();
      QVERIFY2(watchdog.GoesOn(), "the event loop stood still after the quit while the device hung");
      device.Release();
      QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
      QCOMPARE(DamagedFiles(Export()), QStringList{});
      return;
    }
    // The page says so while the device keeps the photos waiting.
    QVERIFY2(QTest::qWaitFor([&] { return exporter->NotAnswering()->isVisible(); }, kDeadlineMs),
             "the copy page never said that the device is not answering");
    QCOMPARE(exporter->NotAnswering()->text(), NotAnsweringLine::Text);
    QVERIFY(ClickToolbar("tbrStop"));
    // The result comes while the device still holds the photos under way.
    PhotoExporterFinishedForm* result = WaitForResult(exporter);
    QVERIFY2(result, "Stop waited for the device");
    QVERIFY2(!watchdog.Fired(), "the device had to be let go for the event loop to go on");
    const ExportTally tally = TallyOf(Export());
    QVERIFY2(tally.Photos >= 2 && tally.Photos < device.Photos, qPrintable(QString::number(tally.Photos)));
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    QCOMPARE(result->txtDetail()->Text(), StoppedLine(device.Photos - tally.Photos));
    // The photos the device held end on their own once it answers; nothing of them is written.
    const int held = ThreadsWaitingForTheDevice();
    if (held < 0) QSKIP("the kernel does not tell where a thread waits (/proc/*/task/*/wchan)");
    QVERIFY2(held > 0, "no thread waited for the device after Stop");
    device.Release();
    QVERIFY(QTest::qWaitFor([&] { return !summary->thrLogPhotoInformation().IsRunning(); }, kDeadlineMs));
    QVERIFY(QTest::qWaitFor([] { return ThreadsWaitingForTheDevice() == 0; }, kDeadlineMs));
    QCOMPARE(TallyOf(Export()).Photos, tally.Photos);
    QCOMPARE(HiddenFilesUnder(Export()), QStringList{});
    QCOMPARE(DamagedFiles(Export()), QStringList{});
  }

  // The program copies in a process of its own while the device hangs, and is
  // quit as Ctrl+Q quits it or by SIGTERM: its own thread ends within the
  // deadline, its running-copy lock is free for the next start at once, and
  // no file of its copy is left half written. Threads that the device holds
  // in a read keep the process in the kernel's table until the device lets
  // them go: at once where its driver ends the operation of a task that
  // ends, else when the device answers.
  void programEndsWhileTheDeviceHangs_data() {
    QTest::addColumn<Driver>("driver");
    QTest::addColumn<bool>("bySignal");
    QTest::newRow("interruptible driver, Ctrl+Q") << Driver::Interruptible << false;
    QTest::newRow("interruptible driver, SIGTERM") << Driver::Interruptible << true;
    QTest::newRow("driver that holds on, Ctrl+Q") << Driver::HoldsOn << false;
    QTest::newRow("driver that holds on, SIGTERM") << Driver::HoldsOn << true;
  }
  void programEndsWhileTheDeviceHangs() {
    QFETCH(Driver, driver);
    QFETCH(bool, bySignal);
    SlowDevice device(_world->home.path(), Layout::OriginalPerPhoto, driver);
    QVERIFY(!device.Root().isEmpty());
    ProgramProcess program(device);
    QVERIFY(program.Started());
    QVERIFY(QTest::qWaitFor([&] { return device.SomethingHeld(); }, kDeadlineMs));
    QElapsedTimer quitting;
    quitting.start();
    program.Quit(bySignal);
    QVERIFY(QTest::qWaitFor([&] { return FirstThreadEnded(program.Id()); }, kDeadlineMs));
    const qint64 firstThreadMs = quitting.elapsed();
    SingleInstance next(_world->app->ApplicationData());
    QVERIFY2(next.Acquire([] { return true; }), "the running-copy lock was still held");
    if (driver == Driver::HoldsOn) device.Release();
    QVERIFY(program.Ended());
    qInfo("the program's thread ended %lld ms after the quit, the process %lld ms after it", firstThreadMs,
          quitting.elapsed());
    QVERIFY(program.EndedWell());
    QCOMPARE(HiddenFilesUnder(Export()), QStringList{});
    QCOMPARE(DamagedFiles(Export()), QStringList{});
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], CopyingProgram::kArgument) == 0) return CopyingProgram::Main(argc, argv);
  const QString refused = PrivateMounts::EnterInProcess();
  if (!refused.isEmpty()) return PrivateMounts::Skip(refused);
  if (::access("/dev/fuse", R_OK | W_OK) != 0)
    return PrivateMounts::Skip(QStringLiteral("/dev/fuse cannot be opened"));
  QApplication app(argc, argv);
  ExportSlowDeviceTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "tst_export_slow_device.moc"
