// Devices that stop answering while the pages wait for them: an iPod whose
// volume hangs (slowfs, a FUSE view of a device tree that holds every
// operation while a file of the test exists, mounted in a private mount
// namespace) and a phone whose simulated file service is held. "Next" and the
// summary page leave every call to the device to other threads: the window's
// event loop goes on, the waiting page says that the device is not answering,
// Back works, the window closes without waiting, and once the device answers
// again the loading goes on; a device unplugged meanwhile is told as
// disconnected, with no summary of the database it could not finish reading.
// Where FUSE cannot be mounted, the iPod's rows are skipped with the reason.

#include "DeviceFileSystem.h"
#include "ExportHelpers.h"
#include "MacVolumePlugAndPlay.h"
#include "MobileDevice.h"
#include "NotAnsweringLine.h"
#include "PagesFixture.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "PrivateMounts.h"
#include "Settings.h"
#include "SimPhone.h"
#include "SlowFsMount.h"
#include "SnapwickMobileDevice.h"
#include "VolumeNotificationCenter.h"
#include "iDeviceSourceList.h"
#include "iPhoneConnectionListener.h"
#include "winBasic.h"
#include "winSelectIDevice.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSemaphore>
#include <atomic>
#include <dlfcn.h>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kDeadlineMs = 60000;
const QString kThumbnails = QStringLiteral("/Photos/Thumbs/F1067_1.ithmb");
const QString kDatabase = QStringLiteral("/Photos/Photo Database");
constexpr int kPhotos = 12;

// Why the iPod's volume cannot hang here, or nothing.
QString& NoSlowVolume() {
  static QString why;
  return why;
}

template <class F> F* Sim(const char* name) {
  static void* handle = dlopen(SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return reinterpret_cast<F*>(dlsym(handle, name));
}

// A device the test can make stop answering, listed on the device page.
class HeldDevice {
public:
  virtual ~HeldDevice() = default;
  // Every call from now on, or every call on `path` and after it, waits.
  virtual void Hold(const QString& path) = 0;
  virtual void Release() = 0;
  // Whether a call waits for the device now.
  virtual bool Waiting() const = 0;
  // Unplugs it, leaving what is held as it is where the device can.
  virtual void Unplug() = 0;
  // The device's operations that the test's own (the window's) thread asked
  // for since Hold, where the device can tell.
  virtual QStringList AskedByWindow() const { return {}; }
};

// The device tree seen through slowfs at <home>/vols/Pod.
class SlowPod : public HeldDevice {
public:
  // `holdAt`: slowfs holds by itself from the first operation on that path.
  SlowPod(const QString& home, const QString& holdAt)
      : _home(home),
        _written(PhotoDbFixture::WriteDeviceTree(home + "/tree", NoiseDatabase(kPhotos), NoiseFiles())),
        _mount(home + "/tree", Root(),
               QStringList{"log=" + Log(), "hold=" + HoldFile(), "entry_timeout=0", "attr_timeout=0",
                           "negative_timeout=0"} +
                   (holdAt.isEmpty() ? QStringList() : QStringList{"hold_at=" + holdAt}),
               kDeadlineMs) {}
  ~SlowPod() override { Release(); }

  bool Mounted() const { return _written && _mount.Mounted(); }
  QString Root() const { return _home + "/vols/Pod"; }
  void Hold(const QString& path) override {
    _marked = Lines().size();
    if (path.isEmpty()) QFile(HoldFile()).open(QIODevice::WriteOnly);
  }
  void Release() override { QFile::remove(HoldFile()); }
  bool Waiting() const override { return !Lines().filter(QRegularExpression("^held ")).isEmpty(); }
  void Unplug() override { ::umount2(QFile::encodeName(Root()).constData(), MNT_DETACH); }
  QStringList AskedByWindow() const override {
    return Lines().mid(_marked).filter(QRegularExpression(QStringLiteral(" %1 ").arg(::gettid())));
  }

private:
  QString Log() const { return _home + "/slowfs.log"; }
  QString HoldFile() const { return _home + "/hold"; }
  QStringList Lines() const {
    QFile log(Log());
    if (!log.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts);
  }

  QString _home;
  bool _written;
  qsizetype _marked = 0;
  SlowFsMount _mount; // last: unmounted first
};

// A simulated phone holding the same photos, attached from a thread of its
// own as the library reports real phones.
class HeldPhone : public HeldDevice {
public:
  explicit HeldPhone(const QString& home) {
    QList<QPair<QString, QByteArray>> files{{"Photos/Photo Database", NoiseDatabase(kPhotos)}};
    const QMap<QString, QByteArray> thumbnails = NoiseFiles();
    for (auto it = thumbnails.cbegin(); it != thumbnails.cend(); ++it)
      files.append({"Photos/" + it.key(), it.value()});
    const QString folder =
        SimPhone::Make(home + "/phones", "held", {"DeviceName=Held phone", "ProductVersion=4.2.1"}, files);
    std::thread([&] {
      _device = Sim<decltype(::SnapwickSimAttach)>("SnapwickSimAttach")(folder.toUtf8().constData());
    }).join();
  }
  ~HeldPhone() override {
    Release();
    Unplug();
  }
  // Detached, its held calls fail.
  void Unplug() override {
    if (std::exchange(_detached, true)) return;
    std::thread([this] { Sim<decltype(::SnapwickSimDetach)>("SnapwickSimDetach")(_device); }).join();
  }

  void Hold(const QString& path) override {
    Sim<decltype(::SnapwickSimHold)>("SnapwickSimHold")(_device, path.toUtf8().constData());
  }
  void Release() override { Sim<decltype(::SnapwickSimRelease)>("SnapwickSimRelease")(_device); }
  bool Waiting() const override {
    return Sim<decltype(::SnapwickSimHeldCalls)>("SnapwickSimHeldCalls")(_device) > 0;
  }
  // While `held`, the library announces no arrival or departure.
  static void HoldNotices(bool held) {
    Sim<decltype(::SnapwickSimHoldEvents)>("SnapwickSimHoldEvents")(held);
  }

private:
  std::uint32_t _device = 0;
  bool _detached = false;
};

// Beats on the event loop while it lives, and keeps the longest pause between
// two beats from Listen on: a window that waits for a device beats no more.
class Pulse {
public:
  Pulse() {
    QObject::connect(&_timer, &QTimer::timeout, [this] {
      ++_beats;
      _longestMs = std::max(_longestMs, _since.restart());
    });
    _timer.start(10);
    Listen();
  }
  void Listen() {
    _since.start();
    _longestMs = 0;
  }
  // Whether it beats again, twice, by the deadline.
  bool GoesOn() {
    const int from = _beats;
    return QTest::qWaitFor([&] { return _beats > from + 1; }, kDeadlineMs);
  }
  qint64 LongestMs() const { return _longestMs; }

private:
  QTimer _timer;
  QElapsedTimer _since;
  int _beats = 0;
  qint64 _longestMs = 0;
};

enum class Kind { Pod, Phone };
enum class HeldAt { Loading, Database, Report };
enum class Then { Answers, Back, Quit, Unplugged };
// What the user does while the device's load is held.
// UnplugToldLate: the library tells the page that the device left only
// after the failed read has come back.
enum class Act { Unplug, UnplugToldLate, NextOnAnother, ReturnOnAnother, Search };

// The file whose first operation holds the device; none: it is held at once.
QString HeldPath(HeldAt heldAt) {
  return heldAt == HeldAt::Report ? kThumbnails : heldAt == HeldAt::Database ? kDatabase : QString();
}

} // namespace
Q_DECLARE_METATYPE(Kind)
Q_DECLARE_METATYPE(HeldAt)
Q_DECLARE_METATYPE(Then)
Q_DECLARE_METATYPE(Act)

class NotAnsweringTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;
  QList<VolumeInfo> _table;

  static QStringList Rows(iDeviceSourceList* list) {
    QStringList rows;
    for (int row = 1; row < list->ListCount(); ++row)
      rows << list->NameAt(row);
    return rows;
  }

  // `holdAt`: where an iPod's volume holds by itself from (see SlowPod).
  std::unique_ptr<HeldDevice> Make(Kind kind, const QString& holdAt) {
    if (kind == Kind::Phone) return std::make_unique<HeldPhone>(_world->home.path());
    auto pod = std::make_unique<SlowPod>(_world->home.path(), holdAt);
    if (!pod->Mounted()) return nullptr;
    Volumes::Register(pod->Root());
    _world->volumes << pod->Root();
    _table.append({QStringLiteral("Pod"), pod->Root()});
    return pod;
  }

  // The summary page of a loaded device, once its report has ended.
  static bool SummaryDone() {
    auto* summary = TopPageAs<winBasic>();
    return summary && summary->StaticText(3)->text() == QStringLiteral("%1 Photos").arg(kPhotos) &&
           !summary->thrLogPhotoInformation().IsRunning();
  }

private slots:
  void initTestCase() {
    VolumeNotificationCenter::SetVolumeSource([this]() -> std::optional<QList<VolumeInfo>> { return _table; });
  }
  void init() {
    _world = std::make_unique<PagesWorld>();
    Settings::SetFilePath(_world->home.filePath("Snapwick.ini"));
    Settings::SetValue(MobileDevice::kLibrarySetting, QString(SIM_LIBRARY));
    Volumes::SetMediaRoots({_world->home.filePath("media")});
    _table.clear();
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::ResetWorkspace();
    winSelectIDevice::ResetWatching();
  }
  void cleanup() {
    MainWindowFWS::DestroyInstance();
    _world.reset();
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::ResetWorkspace();
  }
  void cleanupTestCase() {
    VolumeNotificationCenter::SetVolumeSource(nullptr);
    if (iPhoneConnectionListener::IsListening()) iPhoneConnectionListener::StopListeningForEvents();
  }

  void deviceStopsAnswering_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<HeldAt>("heldAt");
    QTest::addColumn<Then>("then");
    QTest::newRow("iPod, loading, answers again") << Kind::Pod << HeldAt::Loading << Then::Answers;
    QTest::newRow("iPod, loading, quit") << Kind::Pod << HeldAt::Loading << Then::Quit;
    QTest::newRow("iPod, reading its database, unplugged")
        << Kind::Pod << HeldAt::Database << Then::Unplugged;
    QTest::newRow("iPod, summary, Back") << Kind::Pod << HeldAt::Report << Then::Back;
    QTest::newRow("phone, loading, answers again") << Kind::Phone << HeldAt::Loading << Then::Answers;
    QTest::newRow("phone, loading, unplugged") << Kind::Phone << HeldAt::Loading << Then::Unplugged;
    QTest::newRow("phone, summary, Back") << Kind::Phone << HeldAt::Report << Then::Back;
    QTest::newRow("phone, summary, quit") << Kind::Phone << HeldAt::Report << Then::Quit;
  }
  void deviceStopsAnswering() {
    QFETCH(Kind, kind);
    QFETCH(HeldAt, heldAt);
    QFETCH(Then, then);
    if (kind == Kind::Pod && !NoSlowVolume().isEmpty())
      QSKIP(qPrintable("no volume can hang here: " + NoSlowVolume()));
    const std::unique_ptr<HeldDevice> device = Make(kind, HeldPath(heldAt));
    QVERIFY(device);
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    QTRY_COMPARE_WITH_TIMEOUT(Rows(page->Listbox1()).size(), 1, kDeadlineMs);
    page->Listbox1()->SetListIndex(1);
    device->Hold(HeldPath(heldAt));

    Pulse pulse;
    QVERIFY(ClickToolbar("tbrNext"));
    QVERIFY(QTest::qWaitFor([&] { return device->Waiting(); }, kDeadlineMs));
    QVERIFY2(pulse.GoesOn(), "the event loop stood still while the device did not answer");
    winBasic* summary = heldAt == HeldAt::Report ? TopPageAs<winBasic>() : nullptr;
    QCOMPARE(summary != nullptr, heldAt == HeldAt::Report);
    QCOMPARE(TopPageAs<winSelectIDevice>() == page, heldAt != HeldAt::Report);
    NotAnsweringLine* line = summary ? summary->NotAnswering() : page->NotAnswering();
    QVERIFY(QTest::qWaitFor([&] { return line->isVisible(); }, kDeadlineMs));
    QCOMPARE(line->text(), QStringLiteral("The device is not answering."));
    QVERIFY(device->Waiting());
    qInfo("longest pause of the event loop while the device did not answer: %lld ms", pulse.LongestMs());

    if (then == Then::Quit) {
      MainWindowFWS::DestroyInstance();
      QVERIFY2(pulse.GoesOn(), "the event loop stood still after the window closed");
      QVERIFY(device->Waiting());
      device->Release();
      QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
      return;
    }
    if (then == Then::Unplugged) {
      // The line has gone by the time the box says what became of the device.
      QStringList overTheLine;
      _world->app->AtMessageBox = [&](const QString& box) {
        if (line->isVisible()) overTheLine << box;
      };
      const auto noMoreBoxes = qScopeGuard([&] { _world->app->AtMessageBox = nullptr; });
      // An iPod's call is still held when the box comes.
      device->Unplug();
      _table.clear();
      QVERIFY(QTest::qWaitFor([&] { return !page->Thread1().IsRunning(); }, kDeadlineMs));
      device->Release();
      _world->Settle();
      QCOMPARE(TopPageAs<winSelectIDevice>(), page);
      QCOMPARE(_world->app->MessageBoxes, QStringList{"The device was disconnected."});
      QCOMPARE(overTheLine, QStringList{});
      QVERIFY(!line->isVisible());
      QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
      return;
    }
    if (then == Then::Back) {
      QVERIFY(ClickToolbar("tbrBack"));
      QCOMPARE(TopPageAs<winSelectIDevice>(), page);
      QVERIFY(pulse.GoesOn());
      QVERIFY(device->Waiting());
      // The report left behind ends once the device answers; a new Next loads afresh.
      device->Release();
      QVERIFY(ClickToolbar("tbrNext"));
    } else {
      device->Release();
    }
    QVERIFY(QTest::qWaitFor(SummaryDone, kDeadlineMs));
    _world->Settle();
    QVERIFY(!TopPageAs<winBasic>()->NotAnswering()->isVisible());
    QVERIFY(!page->NotAnswering()->isVisible());
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
    const QStringList asked = device->AskedByWindow();
    QVERIFY2(asked.isEmpty(), qPrintable(asked.mid(0, 10).join(u'\n')));
  }

  // The copy while the device holds the photos' file: the summary's report
  // reads it first and waits, and the copy waits for the device (an iPod's
  // photos are read where they are) or for that read of the file (a phone's
  // file is copied once for both). Either way the copy page says that the
  // device is not answering, and the line goes once the device answers,
  // while the copy goes on to its end.
  void copyPageTellsTheDeviceDoesNotAnswer_data() {
    QTest::addColumn<Kind>("kind");
    QTest::newRow("iPod") << Kind::Pod;
    QTest::newRow("phone") << Kind::Phone;
  }
  void copyPageTellsTheDeviceDoesNotAnswer() {
    QFETCH(Kind, kind);
    if (kind == Kind::Pod && !NoSlowVolume().isEmpty())
      QSKIP(qPrintable("no volume can hang here: " + NoSlowVolume()));
    const std::unique_ptr<HeldDevice> device = Make(kind, kThumbnails);
    QVERIFY(device);
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    QTRY_COMPARE_WITH_TIMEOUT(Rows(page->Listbox1()).size(), 1, kDeadlineMs);
    page->Listbox1()->SetListIndex(1);
    device->Hold(kThumbnails);
    QVERIFY(ClickToolbar("tbrNext"));
    QVERIFY(QTest::qWaitFor([] { return TopPageAs<winBasic>() != nullptr; }, kDeadlineMs));
    QVERIFY(QTest::qWaitFor([&] { return device->Waiting(); }, kDeadlineMs));

    QVERIFY(ClickToolbar("tbrHardDrive"));
    const QPointer<PhotoExporterForm> exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    // Fewer workers than photos: some are still to begin when the device answers.
    exporter->Options.Workers = 2;
    // Once the device answers, the photos wait at their start until the test
    // has seen the line go: the copy is still under way then.
    struct Gate {
      std::atomic<bool> Closed{false};
      QSemaphore Passes;
    };
    const auto gate = std::make_shared<Gate>();
    const auto open = qScopeGuard([gate] {
      gate->Closed = false;
      gate->Passes.release(1000);
    });
    exporter->Options.Began = [gate](const QString&) {
      if (gate->Closed) gate->Passes.acquire();
    };
    NotAnsweringLine* line = exporter->NotAnswering();
    QVERIFY2(QTest::qWaitFor([&] { return !line->isHidden(); }, kDeadlineMs),
             "the copy page never said that the device is not answering");
    QCOMPARE(line->text(), NotAnsweringLine::Text);
    QVERIFY(device->Waiting());

    gate->Closed = true;
    device->Release();
    QVERIFY2(QTest::qWaitFor([&] { return line->isHidden(); }, kDeadlineMs),
             "the line stayed after the device answered");
    QCOMPARE(TopPageAs<PhotoExporterForm>(), exporter.data());
    gate->Closed = false;
    gate->Passes.release(1000);
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QCOMPARE(JpegsUnder(_world->Pictures() + "/Snapwick 1"), kPhotos);
    QCOMPARE(result->txtDetail()->Text(), QString());
    _world->Settle();
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
  }

  // A device whose load is held on the device page (slowfs holds from the
  // given path on, the phone's service from the given path on; none: from the
  // next call), then unplugged, or left behind for another device or Search:
  // the page never waits for it any more. Unplugged, it says so at once while
  // the call is still held; another device chosen shows its summary; Search
  // gives the page back. The toolbar comes back to Next, "Temp" stays, and no
  // exception goes uncaught, the report posted to the event loop waited for.
  void heldDeviceGoesOrAnotherIsChosen_data() {
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<QString>("heldAt");
    QTest::addColumn<Act>("act");
    QTest::newRow("iPod unplugged while resolving") << Kind::Pod << QString() << Act::Unplug;
    QTest::newRow("iPod unplugged while loading") << Kind::Pod << kDatabase << Act::Unplug;
    QTest::newRow("phone unplugged while loading, held at /Photos")
        << Kind::Phone << QStringLiteral("/Photos") << Act::Unplug;
    QTest::newRow("phone unplugged while loading, held at its database") << Kind::Phone << kDatabase << Act::Unplug;
    QTest::newRow("phone unplugged while loading, held at /Photos, told late")
        << Kind::Phone << QStringLiteral("/Photos") << Act::UnplugToldLate;
    QTest::newRow("phone unplugged while loading, held at its database, told late")
        << Kind::Phone << kDatabase << Act::UnplugToldLate;
    QTest::newRow("a healthy iPod chosen with Next") << Kind::Pod << QString() << Act::NextOnAnother;
    QTest::newRow("a healthy iPod chosen with Return while a phone is held")
        << Kind::Phone << QStringLiteral("/Photos") << Act::ReturnOnAnother;
    QTest::newRow("Search") << Kind::Pod << QString() << Act::Search;
  }
  void heldDeviceGoesOrAnotherIsChosen() {
    QFETCH(Kind, kind);
    QFETCH(QString, heldAt);
    QFETCH(Act, act);
    if (kind == Kind::Pod && !NoSlowVolume().isEmpty())
      QSKIP(qPrintable("no volume can hang here: " + NoSlowVolume()));
    const std::unique_ptr<HeldDevice> device = Make(kind, kind == Kind::Pod ? heldAt : QString());
    QVERIFY(device);
    const QString healthy = _world->AddVolume("Healthy", NoiseDatabase(kPhotos), NoiseFiles());
    QVERIFY(!healthy.isEmpty());
    _table.append({QStringLiteral("Healthy"), healthy});
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    const QString kept = _world->MarkTemp();
    iDeviceSourceList* list = page->Listbox1();
    QTRY_COMPARE_WITH_TIMEOUT(Rows(list).size(), 2, kDeadlineMs);
    const QString heldName = kind == Kind::Pod ? QStringLiteral("Pod") : QStringLiteral("Held phone");
    list->SetListIndex(Rows(list).indexOf(heldName) + 1);
    device->Hold(heldAt);

    QVERIFY(ClickToolbar("tbrNext"));
    QVERIFY(QTest::qWaitFor([&] { return device->Waiting(); }, kDeadlineMs));
    QVERIFY(page->Loading());
    QCOMPARE(ToolbarCaptions().last(), QStringLiteral("tbrNext=Loading"));

    const auto noticesGo = qScopeGuard([] { HeldPhone::HoldNotices(false); });
    switch (act) {
    case Act::UnplugToldLate:
      HeldPhone::HoldNotices(true);
      device->Unplug();
      break;
    case Act::Unplug:
      device->Unplug();
      if (kind == Kind::Pod) {
        const QString root = static_cast<SlowPod*>(device.get())->Root();
        Volumes::Unregister(root);
        _table.removeIf([&](const VolumeInfo& v) { return v.MountPoint == root; });
        VolumeNotificationCenter::Workspace()->Rescan();
      }
      break;
    case Act::NextOnAnother:
    case Act::ReturnOnAnother:
      list->SetListIndex(Rows(list).indexOf("Healthy") + 1);
      if (act == Act::NextOnAnother) {
        QVERIFY(ClickToolbar("tbrNext"));
      } else {
        MainWindowFWS& host = MainWindowFWS::Instance();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QTest::keyClick(&host, Qt::Key_Return);
      }
      break;
    case Act::Search:
      QVERIFY(ClickToolbar("ToolItem2"));
      break;
    }

    if (act == Act::NextOnAnother || act == Act::ReturnOnAnother) {
      QVERIFY(QTest::qWaitFor([] { return TopPageAs<winBasic>() != nullptr; }, kDeadlineMs));
      QVERIFY(QTest::qWaitFor(SummaryDone, kDeadlineMs));
      QVERIFY(TopPageAs<winBasic>()->Device()->FileSystem()->DriveLetter.startsWith("Healthy"));
    } else {
      QVERIFY(QTest::qWaitFor([&] { return !page->Thread1().IsRunning(); }, kDeadlineMs));
      QCOMPARE(TopPageAs<winSelectIDevice>(), page);
      QCOMPARE(ToolbarCaptions().last(), QStringLiteral("tbrNext=Next"));
      QVERIFY(!page->Loading());
    }
    _world->Settle();
    const bool unplugged = act == Act::Unplug || act == Act::UnplugToldLate;
    QCOMPARE(_world->app->MessageBoxes,
             unplugged ? QStringList{"The device was disconnected."} : QStringList{});
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
    QVERIFY(QFile::exists(kept));
    // What was held is still held: nothing waited for it (a phone's held calls
    // fail when it is detached).
    if (kind == Kind::Pod || !unplugged) QVERIFY(device->Waiting());
    if (act == Act::UnplugToldLate) {
      HeldPhone::HoldNotices(false);
      QTRY_COMPARE_WITH_TIMEOUT(Rows(list), QStringList{"Healthy"}, kDeadlineMs);
    }
  }
};

int main(int argc, char** argv) {
  NoSlowVolume() = PrivateMounts::EnterInProcess();
  if (NoSlowVolume().isEmpty() && ::access("/dev/fuse", R_OK | W_OK) != 0)
    NoSlowVolume() = QStringLiteral("/dev/fuse cannot be opened");
  QApplication app(argc, argv);
  NotAnsweringTest test;
  return PrivateMounts::Run(test, argc, argv);
}

#include "tst_not_answering.moc"
