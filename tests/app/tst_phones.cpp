// The incompatibility page, and phones reaching the device selection page
// through the simulated mobile-device library.

#include "ChildOfTest.h"
#include "Cooperative.h"
#include "DeviceEventData.h"
#include "DeviceFileSystem.h"
#include "DeviceRows.h"
#include "ExportHelpers.h"
#include "Heartbeat.h"
#include "IObserver.h"
#include "MacVolumePlugAndPlay.h"
#include "MobileDevice.h"
#include "NotAnsweringLine.h"
#include "PagesFixture.h"
#include "PhotoDB.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "ProcessThreads.h"
#include "QuietProgram.h"
#include "Settings.h"
#include "SimPhone.h"
#include "SnapwickMobileDevice.h"
#include "StaticTextFlickerFree.h"
#include "VolumeNotificationCenter.h"
#include "iDeviceSourceList.h"
#include "iPhoneConnectionListener.h"
#include "winBasic.h"
#include "winNotCompatible.h"
#include "winSelectIDevice.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTimer>
#include <atomic>
#include <cstdio>
#include <dlfcn.h>
#include <sys/stat.h>
#include <thread>

using namespace PhotoDbFixture;

namespace {

template <class F> F* Sim(const char* name) {
  static void* handle = dlopen(SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return reinterpret_cast<F*>(dlsym(handle, name));
}

// Attached from a thread of its own, as the library reports real phones.
std::int32_t Attach(const QString& folder) {
  std::int32_t device = 0;
  std::thread([&] {
    device = static_cast<std::int32_t>(
        Sim<decltype(::SnapwickSimAttach)>("SnapwickSimAttach")(folder.toUtf8().constData()));
  }).join();
  return device;
}

void Detach(std::int32_t device) {
  std::thread([&] {
    Sim<decltype(::SnapwickSimDetach)>("SnapwickSimDetach")(static_cast<std::uint32_t>(device));
  }).join();
}

std::int32_t HeldCalls(std::int32_t device) {
  return Sim<decltype(::SnapwickSimHeldCalls)>("SnapwickSimHeldCalls")(static_cast<std::uint32_t>(device));
}

void Release(std::int32_t device) {
  Sim<decltype(::SnapwickSimRelease)>("SnapwickSimRelease")(static_cast<std::uint32_t>(device));
}

// From now on the phone's file-service calls on paths under `path` wait.
void Hold(std::int32_t device, const QString& path) {
  Sim<decltype(::SnapwickSimHold)>("SnapwickSimHold")(static_cast<std::uint32_t>(device),
                                                      path.toUtf8().constData());
}

QStringList Sorted(QStringList rows) {
  rows.sort();
  return rows;
}

bool Listed(std::int32_t device) {
  for (const auto& phone : iPhoneConnectionListener::Connections())
    if (phone->DeviceHandle() == device) return true;
  return false;
}

// Runs `told` once, when the first phone's arrival reaches it.
class FirstArrival : public IObserver {
public:
  explicit FirstArrival(std::function<void()> told) : _told(std::move(told)) {}
  bool Notify(const std::shared_ptr<Subject>&, const QString&, const QVariant&) override {
    if (const auto told = std::exchange(_told, nullptr)) told();
    return false;
  }
  // The watcher keeps its observers: one that was never told forgets what it would run.
  void Forget() { _told = nullptr; }

private:
  std::function<void()> _told;
};

// Plugs in the phone at `folder` while the device page listens, and runs
// `quit` from the event loop, as a press of Ctrl+Q comes, at the moment
// `heldAt` names: once the phone's check waits for that call of the phone
// ("Connect", "Value", "ConnectionOpen"), which answers only once released;
// with none, between two observers of the phone's arrival, before the page
// hears of it and lists its row.
class PlugThenQuit {
public:
  PlugThenQuit(const QString& folder, const QString& heldAt, const std::function<void()>& quit) {
    if (heldAt.isEmpty()) {
      _arrival = std::make_shared<FirstArrival>(
          [quit] { QMetaObject::invokeMethod(QCoreApplication::instance(), quit, Qt::QueuedConnection); });
      iPhoneConnectionListener::AddObserver(_arrival, DeviceEventData::kConnected);
      // The delivery gives way after each observer, at every pass now.
      platform::SetSwitchPointHook([] {});
    }
    _device = Attach(folder);
    if (heldAt.isEmpty()) return;
    QObject::connect(&_held, &QTimer::timeout, [this, quit] {
      if (HeldCalls(_device) == 0) return;
      _held.stop();
      quit();
    });
    _held.start(10);
  }
  ~PlugThenQuit() {
    if (_arrival) _arrival->Forget();
    platform::SetSwitchPointHook({});
  }
  PlugThenQuit(const PlugThenQuit&) = delete;
  PlugThenQuit& operator=(const PlugThenQuit&) = delete;

  std::int32_t Device() const { return _device; }

private:
  std::shared_ptr<FirstArrival> _arrival;
  QTimer _held;
  std::int32_t _device = 0;
};

// The program in a process of its own (QuietProgram) on its device page, with
// a phone plugged in and the quit coming as PlugThenQuit says. The phone
// answers once the application object has gone, while the application and
// the program's statics go.
class PluggedProgram : public QuietProgram {
public:
  static constexpr const char* kArgument = "--plugged-program";

  PluggedProgram(QString phone, QString heldAt) : _phone(std::move(phone)), _heldAt(std::move(heldAt)) {}

  // main() of the process: kArgument, the phone's folder and the call it holds ("" for none).
  static int Main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 4) return 2;
    Settings::SetValue(MobileDevice::kLibrarySetting, QString(SIM_LIBRARY));
    int status = 0;
    std::int32_t device = 0;
    {
      PluggedProgram program(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
      status = program.Exec();
      device = program._plugged ? program._plugged->Device() : 0;
    }
    Release(device);
    return status;
  }

  void Event_OpenMainWindow() override {
    QuietProgram::Event_OpenMainWindow();
    _plugged.emplace(_phone, _heldAt, [] {
      // For the test to tell this quit from any other end.
      std::fputs("quit pressed\n", stdout);
      std::fflush(stdout);
      PressQuitKeys();
    });
  }

private:
  QString _phone;
  QString _heldAt;
  std::optional<PlugThenQuit> _plugged;
};

QString Expected(const QString& subject, const QString& expected, const QString& yours) {
  return "This program is designed to work with version " + expected + " of " + subject + ".\n" +
         "You are using version " + yours + " of " + subject + ".\n" +
         "Please visit www.quillmoor.com to download a compatible version.";
}

// Why the incompatibility page's message is not shown whole; nothing when it is.
QString CutOff(winNotCompatible* page) {
  QLabel* label = page->StaticText1();
  const int needed = label->heightForWidth(label->width());
  if (label->height() < needed)
    return QStringLiteral("the label is %1 px high, its text needs %2").arg(label->height()).arg(needed);
  if (!page->rect().contains(label->geometry())) return QStringLiteral("the label leaves its page");
  if (label->visibleRegion() != QRegion(label->rect()))
    return QStringLiteral("only %1 px of the label's %2 px in view")
        .arg(label->visibleRegion().boundingRect().height())
        .arg(label->height());
  return {};
}

QStringList Rows(iDeviceSourceList* list) {
  QStringList rows;
  for (int row = 1; row < list->ListCount(); ++row)
    rows << list->NameAt(row);
  return rows;
}

// What else happens while a plugged phone does not answer.
enum class Meanwhile { PhonePlugged, PhoneUnplugged, PodMounted };

} // namespace
Q_DECLARE_METATYPE(Meanwhile)

class PhonesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;
  QList<VolumeInfo> _table;

  // Attaches phones of the given values files, one after the other, and
  // compares their rows with `rows` ("#n" standing for the n-th phone's
  // connection): what differs, or nothing. Rows drawn alike differ too. The
  // phones are detached again.
  QString ListPhones(const QList<QList<QByteArray>>& values, QStringList rows) {
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    iDeviceSourceList* list = page->Listbox1();
    QList<std::int32_t> attached;
    const auto detach = qScopeGuard([&] {
      for (const std::int32_t device : attached)
        Detach(device);
      if (!QTest::qWaitFor([&] { return Rows(list).isEmpty(); }, 30000)) qWarning("the phones' rows stayed");
    });
    for (const QList<QByteArray>& phone : values) {
      attached << Attach(
          SimPhone::Make(_world->home.filePath("phones"), QString::number(attached.size()), phone));
      if (!QTest::qWaitFor([&] { return list->ListCount() == attached.size() + 1; }, 30000))
        return QStringLiteral("phone %1 was never listed").arg(attached.size());
    }
    for (qsizetype i = 0; i < attached.size(); ++i)
      rows.replaceInStrings("#" + QString::number(i + 1), QString::number(attached[i]));
    if (DescribedRows(*list) != rows)
      return DescribedRows(*list).join(", ") + " instead of " + rows.join(", ");
    if (!QTest::qWaitForWindowExposed(list)) return QStringLiteral("the list was never shown");
    if (QTest::currentDataTag() == QLatin1String("three, two alike"))
      SaveScreenshot("device-list-same-named-phones");
    return RowsDrawnAlike(*list);
  }

  // Only to tell a hang from a slow start on a busy machine.
  static constexpr int kProgramDeadlineMs = 120000;

  // A phone that is slow to answer the call `heldAt` (PlugThenQuit).
  QString SlowPhone(const QString& heldAt) const {
    QList<QByteArray> values{"DeviceName=Slow phone", "ProductVersion=4.2.1"};
    if (!heldAt.isEmpty()) values << "!HoldAt=" + heldAt.toUtf8();
    return SimPhone::Make(_world->home.filePath("phones"), "slow", values);
  }

private slots:
  void init() {
    _world = std::make_unique<PagesWorld>();
    Settings::SetFilePath(_world->home.filePath("Snapwick.ini"));
    Settings::SetValue(MobileDevice::kLibrarySetting, QString(SIM_LIBRARY));
    Volumes::SetMediaRoots({_world->home.filePath("media")});
    _table.clear();
    VolumeNotificationCenter::SetVolumeSource(
        [this]() -> std::optional<QList<VolumeInfo>> { return _table; });
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::ResetWorkspace();
    winSelectIDevice::ResetWatching();
  }
  void cleanup() {
    _world.reset();
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::ResetWorkspace();
    VolumeNotificationCenter::SetVolumeSource(nullptr);
  }
  void cleanupTestCase() {
    if (iPhoneConnectionListener::IsListening()) iPhoneConnectionListener::StopListeningForEvents();
  }

  void incompatibility_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("yours");
    QTest::addColumn<QString>("logSubject");
    QTest::newRow("iTunes") << "iTunes"
                            << "10.2"
                            << "10.3"
                            << "IncompatibleiTunesVersion";
    QTest::newRow("iPhone") << "iPhone"
                            << "4.3"
                            << "5.0"
                            << "IncompatibleiPhoneVersion";
    QTest::newRow("iPod") << "iPod"
                          << "1.3"
                          << "2"
                          << "IncompatibleiPodVersion";
    QTest::newRow("other subject") << "Zune"
                                   << "1"
                                   << "2"
                                   << "";
    QTest::newRow("markup stays text") << "iPhone"
                                       << "4.3"
                                       << "<b>9</b>"
                                       << "IncompatibleiPhoneVersion";
  }
  void incompatibility() {
    QFETCH(QString, subject);
    QFETCH(QString, expected);
    QFETCH(QString, yours);
    QFETCH(QString, logSubject);
    auto* page = new winNotCompatible(subject, expected, yours);
    const auto& messages = _world->app->ServerLog->Messages;
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].Subject, logSubject);
    QCOMPARE(messages[0].Text, "Current Version: " + yours + " Expected Version: " + expected);
    QVERIFY(!messages[0].Synchronous);
    page->Show(true);
    QCOMPARE(page->StaticText1()->text(), Expected(subject, expected, yours));
    QCOMPARE(page->StaticText1()->textFormat(), Qt::PlainText);
    QCOMPARE(page->width(), 757);
    QCOMPARE(CutOff(page), QString());
    QCOMPARE(ToolbarCaptions(),
             (QStringList{"tbrClose=Close Program", "ToolItem2=Untitled", "tbrWebsite=Visit quillmoor.com"}));
    QVERIFY(ClickToolbar("tbrWebsite"));
    QCOMPARE(_world->Opened, QList<QUrl>{QUrl("http://www.quillmoor.com")});
    QCOMPARE(_world->app->Quits, 0);
    QVERIFY(ClickToolbar("tbrClose"));
    QCOMPARE(_world->app->Quits, 1);
  }

  // The message shows whole at the sizes a desktop's fonts and DPI give its
  // 20 points, with versions of every length: the label keeps its designed
  // place where the text fits it, and page and window grow where it does not.
  void incompatibilityShowsTheWholeMessage_data() {
    QTest::addColumn<int>("pixels"); // the label's font
    QTest::addColumn<QString>("yours");
    QTest::addColumn<bool>("whileShown"); // the font comes while the page is on screen
    QTest::addColumn<bool>("fits");       // the text fits the designed label
    QTest::newRow("a small font") << 9 << "5.0" << false << true;
    QTest::newRow("20 points at 96 dpi") << 27 << "5.0" << false << false;
    QTest::newRow("20 points at 144 dpi") << 40 << "10.0" << false << false;
    QTest::newRow("20 points at 192 dpi, while shown") << 53 << "4.3.1" << true << false;
    QTest::newRow("a long version") << 27 << "10.0 (8A293) beta 3 from a developer's seed" << false << false;
  }
  void incompatibilityShowsTheWholeMessage() {
    QFETCH(int, pixels);
    QFETCH(QString, yours);
    QFETCH(bool, whileShown);
    QFETCH(bool, fits);
    auto* page = new winNotCompatible("iPhone", "4.3", yours);
    QFont font = page->StaticText1()->font();
    font.setPixelSize(pixels);
    if (!whileShown) page->StaticText1()->setFont(font);
    page->Show(true);
    QVERIFY(QTest::qWaitForWindowExposed(&MainWindowFWS::Instance()));
    if (whileShown) page->StaticText1()->setFont(font);
    QTRY_COMPARE_WITH_TIMEOUT(CutOff(page), QString(), 20000);
    if (fits) {
      QCOMPARE(page->size(), QSize(757, 136));
      QCOMPARE(page->StaticText1()->geometry(), QRect(20, 14, 717, 102));
    } else {
      QVERIFY(page->height() > 136);
    }
    if (QTest::currentDataTag() == QLatin1String("20 points at 144 dpi"))
      SaveScreenshot("incompatible-144dpi");
  }

  // One shared phone watcher per process: a too-new phone, then a supported one.
  void phonesOnTheDeviceList() {
    const QString phones = _world->home.filePath("phones");
    const QByteArray database =
        Mhfd({Mhsd(1, Mhli({Mhii(7, {})})),
              Mhsd(2, Mhla({Mhba(1, {StringMhod(1, Utf16("Library"))}, {Mhia(7)}),
                            Mhba(2, {StringMhod(1, Utf16("Trip"))}, {Mhia(7), Mhia(7), Mhia(7)})})),
              Mhsd(3, Mhlf({}))});
    const QString newer = SimPhone::Make(phones, "newer", {"DeviceName=Kitchen phone", "ProductVersion=5.0"},
                                         {{"Photos/Photo Database", database}});
    const QString older =
        SimPhone::Make(phones, "older", {"DeviceName=Garden <i>phone</i>", "ProductVersion=4.2.1"},
                       {{"Photos/Photo Database", database}});
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    QVERIFY(iPhoneConnectionListener::IsListening());
    const std::int32_t first = Attach(newer);
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Kitchen phone"});
    const std::int32_t second = Attach(older);
    QTRY_COMPARE(Rows(page->Listbox1()), (QStringList{"Kitchen phone", "Garden <i>phone</i>"}));

    page->Listbox1()->SetListIndex(1);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winNotCompatible>() != nullptr);
    QCOMPARE(TopPageAs<winNotCompatible>()->StaticText1()->text(), Expected("iPhone", "4.3", "5.0"));
    QCOMPARE(_world->app->ServerLog->Subjects(), QStringList{"IncompatibleiPhoneVersion"});
    QCOMPARE(_world->app->ServerLog->Messages[0].Text,
             QStringLiteral("Current Version: 5.0 Expected Version: 4.3"));

    // The phone that leaves takes only its own row.
    Detach(first);
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Garden <i>phone</i>"});

    TopPageAs<winNotCompatible>()->Close();
    QCOMPARE(TopPageAs<winSelectIDevice>(), page);
    page->Listbox1()->SetListIndex(1);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(2)->text(), QStringLiteral("1 Album"));
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(3)->text(), QStringLiteral("3 Photos"));
    QVERIFY(_world->Uncaught.isEmpty());
    Detach(second);
    QTRY_VERIFY(Rows(page->Listbox1()).isEmpty());
  }

  // The page that tells a phone's system is too new leads back to the device
  // list, by its Back button or by Escape, as the other pages do; the phone
  // can be chosen again.
  void tooNewPhonePageLeadsBack_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Back") << false;
    QTest::newRow("Escape") << true;
  }
  void tooNewPhonePageLeadsBack() {
    QFETCH(bool, escape);
    const QString newer = SimPhone::Make(_world->home.filePath("phones"), "newer",
                                         {"DeviceName=Kitchen phone", "ProductVersion=5.0"});
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    const std::int32_t device = Attach(newer);
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Kitchen phone"});
    for (int time = 0; time < 2; ++time) {
      page->Listbox1()->SetListIndex(1);
      QVERIFY(ClickToolbar("tbrNext"));
      QTRY_VERIFY(TopPageAs<winNotCompatible>() != nullptr);
      QCOMPARE(ToolbarCaptions(), (QStringList{"tbrBack=Back", "tbrClose=Close Program", "ToolItem2=Untitled",
                                               "tbrWebsite=Visit quillmoor.com"}));
      if (escape) {
        MainWindowFWS& host = MainWindowFWS::Instance();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QTest::keyClick(&host, Qt::Key_Escape);
      } else {
        QVERIFY(ClickToolbar("tbrBack"));
      }
      QCOMPARE(TopPageAs<winSelectIDevice>(), page);
      QCOMPARE(ToolbarCaptions().last(), QStringLiteral("tbrNext=Next"));
      QCOMPARE(Rows(page->Listbox1()), QStringList{"Kitchen phone"});
    }
    QCOMPARE(_world->app->Quits, 0);
    QVERIFY(_world->Uncaught.isEmpty());
    Detach(device);
    QTRY_VERIFY(Rows(page->Listbox1()).isEmpty());
  }

  // Phones of one name (most keep the name "iPhone") are told apart by the
  // end of their serial numbers, as long as it must be to differ, or by their
  // connections where the serial numbers cannot tell them apart; a phone no
  // other shares its name with shows its name alone.
  void sameNamedPhonesNeverLookAlike_data() {
    // "name/serial number", attached in order; "name" alone: no serial number at all.
    QTest::addColumn<QStringList>("phones");
    // "name" or "name @ what stands beside it"; "#n" is the n-th phone's connection.
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("two of one name") << QStringList{"iPhone/88012ABCA4S", "iPhone/79103XYZA4T"}
                                     << QStringList{"iPhone @ serial \u2026CA4S",
                                                    "iPhone @ serial \u2026ZA4T"};
    QTest::newRow("serial numbers alike at their ends")
        << QStringList{"iPhone/88012990A4S", "iPhone/79012990A4S"}
        << QStringList{"iPhone @ serial \u20268012990A4S", "iPhone @ serial \u20269012990A4S"};
    QTest::newRow("a serial number shorter than the end shown")
        << QStringList{"iPhone/7", "iPhone/12345"}
        << QStringList{"iPhone @ serial 7", "iPhone @ serial \u20262345"};
    QTest::newRow("names that differ in case")
        << QStringList{"iPhone/88012ABCA4S", "IPHONE/79103XYZA4T"}
        << QStringList{"iPhone @ serial \u2026CA4S", "IPHONE @ serial \u2026ZA4T"};
    QTest::newRow("three, two alike")
        << QStringList{"iPhone/88012ABCA4S", "Kitchen/79103XYZA4T", "iPhone/6610KLMN"}
        << QStringList{"iPhone @ serial \u2026CA4S", "Kitchen", "iPhone @ serial \u2026KLMN"};
    QTest::newRow("no serial numbers, none or empty")
        << QStringList{"iPhone", "iPhone/"}
        << QStringList{"iPhone @ connection #1", "iPhone @ connection #2"};
    QTest::newRow("one without a serial number")
        << QStringList{"iPhone/88012ABCA4S", "iPhone"}
        << QStringList{"iPhone @ serial \u2026CA4S", "iPhone @ connection #2"};
    QTest::newRow("one phone on two connections, beside another")
        << QStringList{"iPhone/88012ABCA4S", "iPhone/79103XYZA4T", "iPhone/88012ABCA4S"}
        << QStringList{"iPhone @ connection #1", "iPhone @ serial \u2026ZA4T", "iPhone @ connection #3"};
  }
  void sameNamedPhonesNeverLookAlike() {
    QFETCH(QStringList, phones);
    QFETCH(QStringList, rows);
    QList<QList<QByteArray>> values;
    for (const QString& phone : phones) {
      values << QList<QByteArray>{"DeviceName=" + phone.section('/', 0, 0).toUtf8(), "ProductVersion=4.2.1"};
      if (phone.contains('/')) values.last() << "SerialNumber=" + phone.section('/', 1).toUtf8();
    }
    QCOMPARE(ListPhones(values, rows), QString());
  }

  // A phone without a name is listed by its kind, else as a device without a
  // name, never as a row with only its icon; phones that so share a name, or
  // share it with a named one, are told apart as same-named phones are.
  void namelessPhonesAreListedByTheirKind_data() {
    // Each phone: the lines of its values file.
    QTest::addColumn<QList<QList<QByteArray>>>("phones");
    // As in sameNamedPhonesNeverLookAlike.
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("an iPhone") << QList<QList<QByteArray>>{{"DeviceClass=iPhone"}} << QStringList{"iPhone"};
    QTest::newRow("an iPod touch") << QList<QList<QByteArray>>{{"DeviceClass=iPod"}}
                                   << QStringList{"iPod touch"};
    QTest::newRow("an empty name") << QList<QList<QByteArray>>{{"DeviceName=", "DeviceClass=iPad"}}
                                   << QStringList{"iPad"};
    QTest::newRow("a name of blanks")
        << QList<QList<QByteArray>>{{"DeviceName=   ", "DeviceClass=iPhone"}} << QStringList{"iPhone"};
    QTest::newRow("no kind either") << QList<QList<QByteArray>>{{}} << QStringList{"Unnamed device"};
    QTest::newRow("beside an iPhone of that name")
        << QList<QList<QByteArray>>{{"DeviceClass=iPhone", "SerialNumber=88012ABCA4S"},
                                    {"DeviceName=iPhone", "SerialNumber=79103XYZA4T"}}
        << QStringList{"iPhone @ serial \u2026CA4S", "iPhone @ serial \u2026ZA4T"};
    QTest::newRow("two without a name or a serial number")
        << QList<QList<QByteArray>>{{}, {"DeviceName="}}
        << QStringList{"Unnamed device @ connection #1", "Unnamed device @ connection #2"};
  }
  void namelessPhonesAreListedByTheirKind() {
    QFETCH(QList<QList<QByteArray>>, phones);
    QFETCH(QStringList, rows);
    QList<QList<QByteArray>> values;
    for (const QList<QByteArray>& phone : phones)
      values << QList<QByteArray>{"ProductVersion=4.2.1"} + phone;
    QCOMPARE(ListPhones(values, rows), QString());
  }

  // Named pipes where a phone should have files: the database of one phone, a
  // thumbnail file of another. Each is refused in plain words and nothing waits
  // on them: the event loop runs all along.
  void namedPipesOnAPhone() {
    const QString phones = _world->home.filePath("phones");
    const QByteArray rendition =
        Mhod(2, Mhni(3008, 0, 614400, StringMhod(3, Utf16(":Thumbs:F3008_1.ithmb"))));
    const QByteArray database = Mhfd({Mhsd(1, Mhli({Mhii(7, {rendition})})),
                                      Mhsd(2, Mhla({Mhba(1, {StringMhod(1, Utf16("Library"))}, {Mhia(7)}),
                                                    Mhba(2, {StringMhod(1, Utf16("Trip"))}, {Mhia(7)})})),
                                      Mhsd(3, Mhlf({}))});
    const QString pipedDatabase =
        SimPhone::Make(phones, "pipedb", {"DeviceName=Pipe database", "ProductVersion=4.2.1"});
    QDir().mkpath(pipedDatabase + "/root/Photos");
    QCOMPARE(::mkfifo(QFile::encodeName(pipedDatabase + "/root/Photos/Photo Database").constData(), 0600), 0);
    const QString pipedThumbs =
        SimPhone::Make(phones, "pipethumb", {"DeviceName=Pipe thumbnails", "ProductVersion=4.2.1"},
                       {{"Photos/Photo Database", database}});
    QDir().mkpath(pipedThumbs + "/root/Photos/Thumbs");
    QCOMPARE(::mkfifo(QFile::encodeName(pipedThumbs + "/root/Photos/Thumbs/F3008_1.ithmb").constData(), 0600),
             0);

    Heartbeat heartbeat;
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    const std::int32_t first = Attach(pipedDatabase);
    const std::int32_t second = Attach(pipedThumbs);
    QTRY_COMPARE(Rows(page->Listbox1()).size(), 2);
    const int pipeRow = Rows(page->Listbox1()).indexOf("Pipe database") + 1;

    page->Listbox1()->SetListIndex(pipeRow);
    heartbeat.Listen();
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    QVERIFY(heartbeat.Beats() > 0);
    // The loading thread counts on after pushing the page.
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(2)->text(), QStringLiteral("0 Albums"));
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(4)->text(),
                 QStringLiteral("The photo database on this device is damaged; some photos may be missing."));
    QVERIFY2(_world->Log().contains("is a named pipe"), qPrintable(_world->Log()));

    QVERIFY(ClickToolbar("tbrBack"));
    QCOMPARE(TopPageAs<winSelectIDevice>(), page);
    page->Listbox1()->SetListIndex(3 - pipeRow);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(3)->text(), QStringLiteral("1 Photos"));
    QCOMPARE(TopPageAs<winBasic>()->StaticText(4)->text(), QString());
    heartbeat.Listen();
    QVERIFY(ClickToolbar("tbrHardDrive"));
    QTRY_VERIFY_WITH_TIMEOUT(TopPageAs<PhotoExporterFinishedForm>() != nullptr, 30000);
    QVERIFY(heartbeat.Beats() > 0);
    // No photo written, no album folder made, none counted.
    QCOMPARE(TopPageAs<PhotoExporterFinishedForm>()->txtProgress()->Text(),
             QStringLiteral("Copied 0 photos in 0 albums"));
    QCOMPARE(TopPageAs<PhotoExporterFinishedForm>()->txtDetail()->Text(),
             QStringLiteral("1 photo could not be copied: its file on the device is not a regular file."));
    QVERIFY2(_world->Log().contains("Skipped photo 7 of album Trip: ") &&
                 _world->Log().contains("\"/Photos/Thumbs/F3008_1.ithmb\" is a named pipe"),
             qPrintable(_world->Log()));
    QVERIFY(_world->Uncaught.isEmpty());
    Detach(first);
    Detach(second);
    QTRY_VERIFY(Rows(page->Listbox1()).isEmpty());
  }

  // A phone whose every file read fails: its database is there, but nothing of
  // it could be read, which is neither a damaged database nor no photos. Its
  // summary says so and offers no copy (nor does Return copy): there is
  // nothing known to copy. A phone with no photo to copy (no photo database,
  // or one that is noise or a named pipe, damaged) offers none either, and
  // says why.
  void aPhoneWhoseReadsFailIsToldSo_data() {
    QTest::addColumn<QList<QByteArray>>("values");
    QTest::addColumn<QByteArray>("database"); // empty: none; "pipe": a named pipe
    QTest::addColumn<QString>("photos");
    QTest::addColumn<QStringList>("told"); // the lines under the counts
    QTest::addColumn<bool>("copy");
    const QString damaged = PhotoDB::DamageNotice;
    const QString nothing = winBasic::NothingToCopyText;
    QTest::newRow("every read fails") << QList<QByteArray>{"!ReadFails=1"} << NoiseDatabase(3) << "0 Photos"
                                      << QStringList{PhotoDB::UnreadNotice} << false;
    QTest::newRow("no photo database")
        << QList<QByteArray>{} << QByteArray() << "0 Photos" << QStringList{nothing} << false;
    QTest::newRow("noise for a database") << QList<QByteArray>{} << QByteArray(8192, '\xa7') << "0 Photos"
                                          << QStringList{damaged, nothing} << false;
    QTest::newRow("a named pipe for a database")
        << QList<QByteArray>{} << QByteArray("pipe") << "0 Photos" << QStringList{damaged, nothing} << false;
    QTest::newRow("reads answer") << QList<QByteArray>{} << NoiseDatabase(3) << "3 Photos" << QStringList{} << true;
  }
  void aPhoneWhoseReadsFailIsToldSo() {
    QFETCH(QList<QByteArray>, values);
    QFETCH(QByteArray, database);
    QFETCH(QString, photos);
    QFETCH(QStringList, told);
    QFETCH(bool, copy);
    const bool file = !database.isEmpty() && database != "pipe";
    const QString phone = SimPhone::Make(
        _world->home.filePath("phones"), "failing",
        QList<QByteArray>{"DeviceName=Failing phone", "ProductVersion=4.2.1"} + values,
        file ? QList<QPair<QString, QByteArray>>{{"Photos/Photo Database", database}}
             : QList<QPair<QString, QByteArray>>{});
    if (database == "pipe") {
      QVERIFY(QDir().mkpath(phone + "/root/Photos"));
      QCOMPARE(::mkfifo(QFile::encodeName(phone + "/root/Photos/Photo Database").constData(), 0600), 0);
    }
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    const QString kept = _world->MarkTemp();
    const std::int32_t device = Attach(phone);
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Failing phone"});
    page->Listbox1()->SetListIndex(1);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(3)->text(), photos);
    QTRY_VERIFY(!TopPageAs<winBasic>()->thrLogPhotoInformation().IsRunning());
    for (int line = 4; line <= 7; ++line)
      QCOMPARE(TopPageAs<winBasic>()->StaticText(line)->text(), told.value(line - 4));
    // What is wrong with the database goes to the log as well.
    if (!told.isEmpty() && told.first() != winBasic::NothingToCopyText)
      QVERIFY2(_world->Log().contains(told.first()), qPrintable(_world->Log()));
    if (!copy) QCOMPARE(TopPageAs<winBasic>()->StaticText(2)->text(), QStringLiteral("0 Albums"));
    const QStringList back{"tbrBack=Back", "ToolItem2=Untitled"};
    QCOMPARE(ToolbarCaptions(), copy ? back + QStringList{"tbrHardDrive=Copy To Hard Drive"} : back);
    if (!copy) {
      QVERIFY(PressReturnInHost());
      _world->Settle();
      QVERIFY(TopPageAs<winBasic>() != nullptr);
      QVERIFY(!QFileInfo::exists(_world->Pictures() + "/Snapwick 1"));
    }
    QVERIFY(ClickToolbar("tbrBack"));
    QCOMPARE(TopPageAs<winSelectIDevice>(), page);
    QCOMPARE(ToolbarCaptions().last(), QStringLiteral("tbrNext=Next"));
    _world->Settle();
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
    QVERIFY(QFile::exists(kept));
    Detach(device);
    QTRY_VERIFY(Rows(page->Listbox1()).isEmpty());
  }

  // The quit comes while a phone that was just plugged in is checked, and the
  // phone answers only after the application object has gone: the check ends
  // there, quietly. It reaches neither the application object nor the
  // settings (under ASan: nothing used after it was freed, nothing leaked), no
  // error is reported, and a phone whose check the quit cut short is never
  // listed. The quit may also come between two observers of the phone's
  // arrival, while its row is being listed.
  void quitWhileAPhoneIsChecked_data() {
    // The call the phone is slow to answer (PlugThenQuit); none: it answers at once.
    QTest::addColumn<QString>("heldAt");
    QTest::newRow("before the connect") << "Connect";
    QTest::newRow("during the value read") << "Value";
    QTest::newRow("after the value read") << "ConnectionOpen";
    QTest::newRow("while the row is being listed") << "";
  }
  void quitWhileAPhoneIsChecked() {
    QFETCH(QString, heldAt);
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    bool quitDone = false;
    // What the program's quit does: its pages go, then the application object.
    const PlugThenQuit plugged(SlowPhone(heldAt), heldAt, [&] {
      MainWindowFWS::DestroyInstance();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      _world->app.reset();
      quitDone = true;
    });
    const std::int32_t device = plugged.Device();
    QTRY_VERIFY(quitDone);
    Release(device);
    QTRY_VERIFY(!iPhoneConnectionListener::IsBusy());
    _world->Settle();
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
    QCOMPARE(Listed(device), heldAt.isEmpty());
    Detach(device);
    QTRY_VERIFY(!Listed(device) && !iPhoneConnectionListener::IsBusy());
    _world->Settle();
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
  }

  // The same in the whole program (PluggedProgram): quit at each of those
  // moments, with the phone answering as the program ends, it ends with
  // status 0 and, under the sanitizers, with nothing reported.
  void programQuitWhileAPhoneIsChecked_data() { quitWhileAPhoneIsChecked_data(); }
  void programQuitWhileAPhoneIsChecked() {
    QFETCH(QString, heldAt);
    const QString phone = SlowPhone(heldAt);
    QTemporaryDir home;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", home.path());
    environment.insert("XDG_CONFIG_HOME", home.filePath(".config"));
    environment.insert("XDG_DATA_HOME", home.filePath(".local/share"));
    environment.insert("XDG_RUNTIME_DIR", home.path());
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.remove("DISPLAY");
    environment.remove("DBUS_SESSION_BUS_ADDRESS");
    // What a thread left behind still holds at the end is looked at too (under ASan).
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":detect_leaks=1");
    QProcess program;
    program.setProcessEnvironment(environment);
    EndWithTest(program);
    program.start(QCoreApplication::applicationFilePath(), {PluggedProgram::kArgument, phone, heldAt});
    QVERIFY(program.waitForStarted(kProgramDeadlineMs));
    QVERIFY(program.waitForFinished(kProgramDeadlineMs));
    const QByteArray said = program.readAllStandardError();
    QVERIFY2(program.readAllStandardOutput().contains("quit pressed\n"), said.constData());
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == 0 && !said.contains("Sanitizer"), said.constData());
  }

  // A phone that does not answer its arrival check (held at its connect, at a
  // value read, at the opening of its file service) delays only itself: a
  // phone plugged or unplugged meanwhile, or an iPod mounted, is listed and
  // unlisted as usual, and the held phone's row says that it is not
  // answering. Once it answers its row shows its name, in the same place;
  // unplugged, its row goes.
  void aPhoneThatDoesNotAnswerDelaysOnlyItself_data() {
    QTest::addColumn<QString>("heldAt");
    QTest::addColumn<Meanwhile>("meanwhile");
    QTest::addColumn<bool>("answers"); // else it is unplugged
    const QList<QPair<const char*, Meanwhile>> meanwhile{
        {"another phone plugged", Meanwhile::PhonePlugged},
        {"another phone unplugged", Meanwhile::PhoneUnplugged},
        {"an iPod mounted", Meanwhile::PodMounted}};
    for (const char* heldAt : {"Connect", "Value", "ConnectionOpen"})
      for (const auto& [what, happens] : meanwhile)
        for (const bool answers : {true, false})
          QTest::addRow("held at %s, %s, then %s", heldAt, what, answers ? "it answers" : "it is unplugged")
              << QString(heldAt) << happens << answers;
  }
  void aPhoneThatDoesNotAnswerDelaysOnlyItself() {
    QFETCH(QString, heldAt);
    QFETCH(Meanwhile, meanwhile);
    QFETCH(bool, answers);
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    iDeviceSourceList* list = page->Listbox1();
    const QString otherPhone = SimPhone::Make(_world->home.filePath("phones"), "other",
                                              {"DeviceName=Other phone", "ProductVersion=4.2.1"});
    std::int32_t other = 0;
    if (meanwhile == Meanwhile::PhoneUnplugged) {
      other = Attach(otherPhone);
      QTRY_COMPARE(Rows(list), QStringList{"Other phone"});
    }
    const std::int32_t held = Attach(SlowPhone(heldAt));
    QTRY_VERIFY(HeldCalls(held) > 0);
    QStringList others;
    switch (meanwhile) {
    case Meanwhile::PhonePlugged:
      other = Attach(otherPhone);
      others << "Other phone";
      break;
    case Meanwhile::PhoneUnplugged:
      Detach(std::exchange(other, 0));
      break;
    case Meanwhile::PodMounted: {
      const QString root = _world->AddVolume("Pod", NoiseDatabase(1));
      QVERIFY(!root.isEmpty());
      _table.append({"Pod", root});
      VolumeNotificationCenter::Workspace()->Rescan();
      others << "Pod";
      break;
    }
    }
    const QString notAnswering = "Unnamed device @ " + iDeviceSourceList::NotAnsweringText;
    QTRY_COMPARE_WITH_TIMEOUT(Sorted(DescribedRows(*list)), Sorted(others + QStringList{notAnswering}),
                              30000);
    QVERIFY(HeldCalls(held) > 0); // nobody waited for it
    const int heldRow = DescribedRows(*list).indexOf(notAnswering) + 1;
    QCOMPARE(list->item(heldRow)->data(Qt::AccessibleTextRole).toString(),
             QStringLiteral("Unnamed device, not answering"));
    if (heldRow == 1) SaveScreenshot("device-list-phone-not-answering");

    if (answers)
      Release(held);
    else
      Detach(held);
    QTRY_COMPARE_WITH_TIMEOUT(Sorted(DescribedRows(*list)),
                              Sorted(others + (answers ? QStringList{"Slow phone"} : QStringList{})), 30000);
    if (answers) QCOMPARE(list->NameAt(heldRow), QStringLiteral("Slow phone"));
    _world->Settle();
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
    if (answers) Detach(held);
    if (other) Detach(other);
    _table.clear();
    VolumeNotificationCenter::Workspace()->Rescan();
    QTRY_VERIFY(Rows(list).isEmpty());
    QTRY_VERIFY(!iPhoneConnectionListener::IsBusy());
  }

  // Next on the row of a phone that does not answer yet waits for it as for
  // any device that does not answer: the page says so. Once the phone answers
  // its summary comes; unplugged, the page tells that it went.
  void nextOnAPhoneThatDoesNotAnswerWaitsForIt_data() {
    QTest::addColumn<bool>("answers"); // else it is unplugged
    QTest::newRow("then it answers") << true;
    QTest::newRow("then it is unplugged") << false;
  }
  void nextOnAPhoneThatDoesNotAnswerWaitsForIt() {
    QFETCH(bool, answers);
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    iDeviceSourceList* list = page->Listbox1();
    const std::int32_t held = Attach(SlowPhone("Value"));
    QTRY_COMPARE_WITH_TIMEOUT(DescribedRows(*list),
                              QStringList{"Unnamed device @ " + iDeviceSourceList::NotAnsweringText}, 30000);
    list->SetListIndex(1);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY_WITH_TIMEOUT(page->NotAnswering()->isVisible(), 30000);
    QCOMPARE(page->NotAnswering()->text(), NotAnsweringLine::Text);
    QVERIFY(page->Loading());
    if (answers) {
      Release(held);
      QTRY_VERIFY_WITH_TIMEOUT(TopPageAs<winBasic>() != nullptr, 30000);
      QVERIFY(!page->NotAnswering()->isVisible());
      QCOMPARE(TopPageAs<winBasic>()->Device()->FileSystem()->DeviceName(), QStringLiteral("Slow phone"));
      QVERIFY(ClickToolbar("tbrBack"));
      Detach(held);
    } else {
      Detach(held);
      QTRY_VERIFY_WITH_TIMEOUT(!page->Thread1().IsRunning(), 30000);
      _world->Settle();
      QCOMPARE(TopPageAs<winSelectIDevice>(), page);
      QCOMPARE(_world->app->MessageBoxes, QStringList{winSelectIDevice::DisconnectedText});
      QVERIFY(!page->NotAnswering()->isVisible());
    }
    QTRY_VERIFY(Rows(list).isEmpty());
    QTRY_VERIFY(!iPhoneConnectionListener::IsBusy());
    _world->Settle();
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
  }

  // A copy begun while the phone holds a read (the summary's look at the
  // photos' file) starts no workers: it waits behind that read, and its page
  // says that the device does not answer. Once the phone answers it copies
  // every photo; stopped while it waits, it ends having copied nothing, and
  // leaves no folder.
  void aCopyBehindAHeldReadStartsNoWorkers_data() {
    QTest::addColumn<bool>("answers"); // else Stop is pressed
    QTest::newRow("then the phone answers") << true;
    QTest::newRow("then Stop") << false;
  }
  void aCopyBehindAHeldReadStartsNoWorkers() {
    QFETCH(bool, answers);
    constexpr int kPhotos = 12;
    constexpr int kWorkers = 8;
    QList<QPair<QString, QByteArray>> files{{"Photos/Photo Database", NoiseDatabase(kPhotos)}};
    const QMap<QString, QByteArray> thumbnails = NoiseFiles();
    for (auto it = thumbnails.cbegin(); it != thumbnails.cend(); ++it)
      files.append({"Photos/" + it.key(), it.value()});
    const QString phone = SimPhone::Make(_world->home.filePath("phones"), "reading",
                                         {"DeviceName=Held phone", "ProductVersion=4.2.1"}, files);
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    const std::int32_t device = Attach(phone);
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Held phone"});
    page->Listbox1()->SetListIndex(1);
    Hold(device, "/Photos/Thumbs");
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY_WITH_TIMEOUT(TopPageAs<winBasic>() != nullptr, 30000);
    // The summary's read has waited long enough to be told.
    QTRY_VERIFY_WITH_TIMEOUT(TopPageAs<winBasic>()->NotAnswering()->isVisible(), 30000);
    QVERIFY(HeldCalls(device) > 0);

    const int threadsBefore = ProcessThreads();
    QVERIFY(ClickToolbar("tbrHardDrive"));
    const QPointer<PhotoExporterForm> exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    exporter->Options.Workers = kWorkers;
    const auto began = std::make_shared<std::atomic<int>>(0);
    exporter->Options.Began = [began](const QString&) { ++*began; };
    NotAnsweringLine* line = exporter->NotAnswering();
    QTRY_VERIFY_WITH_TIMEOUT(!line->isHidden(), 30000);
    QCOMPARE(line->text(), NotAnsweringLine::Text);
    QCOMPARE(began->load(), 0);
    // The disk's own thread may run; no worker does.
    QVERIFY2(ProcessThreads() < threadsBefore + kWorkers / 2,
             qPrintable(QString::number(ProcessThreads() - threadsBefore)));
    QVERIFY(HeldCalls(device) > 0);

    if (!answers)
      QVERIFY(ClickToolbar("tbrStop"));
    else
      Release(device);
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    const QString folder = _world->Pictures() + "/Snapwick 1";
    if (answers) {
      QCOMPARE(JpegsUnder(folder), kPhotos);
      QCOMPARE(result->txtDetail()->Text(), QString());
      QVERIFY(began->load() >= kPhotos);
    } else {
      QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied 0 photos in 0 albums"));
      QVERIFY(!QFileInfo::exists(folder));
      QCOMPARE(began->load(), 0);
      Release(device);
    }
    _world->Settle();
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
    Detach(device);
  }

  // A phone that leaves in the middle of a copy ends it at once; the count is
  // what is on disk.
  void phoneLeavesDuringTheCopy() {
    const QList<QPair<QString, QByteArray>> files{
        {"Photos/Photo Database", NoiseDatabase(40)},
        {"Photos/Thumbs/F1067_1.ithmb", NoiseFiles().value("Thumbs/F1067_1.ithmb")}};
    const QString phone =
        SimPhone::Make(_world->home.filePath("phones"), "leaving", {"DeviceName=Leaving phone"}, files);
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    const std::int32_t device = Attach(phone);
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Leaving phone"});
    page->Listbox1()->SetListIndex(1);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    exporter->Options.InFlight = 1;
    exporter->AfterPhoto = [&](int photo) {
      if (photo == 2) Detach(device);
    };
    QTRY_VERIFY_WITH_TIMEOUT(TopPageAs<PhotoExporterFinishedForm>() != nullptr, 60000);
    auto* result = TopPageAs<PhotoExporterFinishedForm>();
    const QString folder = _world->Pictures() + "/Snapwick 1";
    const int written = JpegsUnder(folder);
    QVERIFY2(written >= 2 && written < 40, qPrintable(QString::number(written)));
    QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied %1 photos in 1 albums").arg(written));
    QCOMPARE(result->txtDetail()->Text(), NotCopiedLine(40 - written, "the device was disconnected."));
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], PluggedProgram::kArgument) == 0) return PluggedProgram::Main(argc, argv);
  // As QTEST_MAIN sets the test up.
  QApplication app(argc, argv);
  app.setAttribute(Qt::AA_Use96Dpi, true);
  PhonesTest test;
  QTEST_SET_MAIN_SOURCE_PATH
  return QTest::qExec(&test, argc, argv);
}

#include "tst_phones.moc"
