// The binding against the simulated library, a library that lacks functions,
// and no library at all.

#include "AppServices.h"
#include "Logger.h"
#include "MobileDevice.h"
#include "Settings.h"
#include "SimPhone.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>
#include <dlfcn.h>

namespace {

// This is the message the binding shows when it cannot use the library for a subscription,
// compared as exact text.
const QString kMissingText = "The Required iTunes Files Are Not Installed To Access The iPhone and iPod "
                             "Touch.  Please Reinstall iTunes And "
                             "Try The Snapwick Again.  If You Still Experience Problems, Please Contact "
                             "Quillmoor Software (support@example.org)";
// This is the message shown when the string constructor cannot be found, which
// hiddenFunctionAnswersMinusOne expects second.
const QString kCoreText =
    "A Core File Cannot Be Found.  Please Reinstall iTunes And Try The Snapwick Again.  If You "
    "Still Experience Problems, Please Contact Quillmoor Software (support@example.org)";

// This app records every requested sleep instead of pausing, so wholeRoadOnTheEventLoop can check
// that none was asked for.
class TestApp : public StandInApp {
public:
  using StandInApp::StandInApp;
  QString CompanyEmail() const override { return "support@example.org"; }
  QList<int> Sleeps;
  void SleepCurrentThread(int ms) override { Sleeps << ms; }
};

// The static handle is opened once for each function type F. RTLD_LOCAL keeps the simulated
// library's symbols out of the global namespace, where they could clash with the library the
// binding loads.
template <class F> F* Sim(const char* name) {
  static void* handle = dlopen(SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return reinterpret_cast<F*>(dlsym(handle, name));
}

// The folder goes in as a UTF-8 C string. The number that comes back is the device handle that
// MobileDevice calls and Detach take.
std::int32_t Attach(const QString& folder) {
  return static_cast<std::int32_t>(
      Sim<decltype(::SnapwickSimAttach)>("SnapwickSimAttach")(folder.toUtf8().constData()));
}

void Detach(std::int32_t device) {
  Sim<decltype(::SnapwickSimDetach)>("SnapwickSimDetach")(static_cast<std::uint32_t>(device));
}

// The binding picks its library from this setting, so init points it back at the simulated build
// before each test.
void UseLibrary(const QString& path) {
  Settings::SetValue(MobileDevice::kLibrarySetting, path);
}

} // namespace

class TestBinding : public QObject {
  Q_OBJECT

  QTemporaryDir _home;
  std::unique_ptr<TestApp> _app;

  QString Phone(const QString& name, const QList<QByteArray>& values,
                const QList<QPair<QString, QByteArray>>& files = {}) {
    return SimPhone::Make(_home.path() + "/phones", name, values, files);
  }

private slots:
  // HOME and XDG_CONFIG_HOME point into the temporary folder, so settings, the log and anything
  // written to the desktop stay out of the user's own home.
  void initTestCase() {
    qputenv("HOME", _home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (_home.path() + "/.config").toUtf8());
    QDir(_home.path()).mkpath("Desktop");
    Settings::SetFilePath(_home.path() + "/Snapwick.ini");
    _app = std::make_unique<TestApp>(FolderItem(_home.path() + "/data"));
    SetApp(_app.get());
  }

  // The app object lives in _app, so the global pointer is cleared before that object is
  // destroyed.
  void cleanupTestCase() { SetApp(nullptr); }

  // Logging is switched off for every test, so only logWithholdsDeviceIdentifiers writes to the
  // log file.
  void init() {
    UseLibrary(SIM_LIBRARY);
    _app->MessageBoxes.clear();
    Logger::mLoggingOn = false;
  }

  void libraryDefaultsToTheRealBuild() {
    // An empty setting falls back to the library of this build, given as an absolute path.
    Settings::SetValue(MobileDevice::kLibrarySetting, QString());
    QCOMPARE(MobileDevice::LibraryPath(), QString(REAL_LIBRARY));
    QVERIFY(QFileInfo(MobileDevice::LibraryPath()).isAbsolute());
  }

  // An installed program finds the library beside it, or where the install put it.
  void defaultLibraryOfAnInstalledProgram_data() {
    QTest::addColumn<QString>("placed"); // relative to the program's folder; empty: nowhere
    QTest::addColumn<bool>("found");
    QTest::newRow("beside the program") << "libSnapwickMobileDevice.so" << true;
    QTest::newRow("in the installed library folder")
        << QStringLiteral(LIBRARY_FROM_PROGRAM "/libSnapwickMobileDevice.so") << true;
    QTest::newRow("nowhere: the build's") << "" << false;
    QTest::newRow("a folder of that name is no library") << "libSnapwickMobileDevice.so/" << false;
  }
  // This makes a fake install prefix with a bin folder and copies the real library to the placed
  // spot. A trailing slash makes a folder of that name instead, which must not count as a library.
  void defaultLibraryOfAnInstalledProgram() {
    QFETCH(QString, placed);
    QFETCH(bool, found);
    QTemporaryDir prefix;
    const QString bin = prefix.filePath("bin");
    QVERIFY(QDir().mkpath(bin));
    if (placed.endsWith('/')) {
      QVERIFY(QDir(bin).mkpath(placed));
    } else if (!placed.isEmpty()) {
      QVERIFY(QDir().mkpath(QFileInfo(bin + "/" + placed).path()));
      QVERIFY(QFile::copy(REAL_LIBRARY, bin + "/" + placed));
    }
    const QString path = MobileDevice::DefaultLibraryPath(bin);
    // cleanPath resolves any . or .. in the joined path, so the comparison does not depend on how
    // the location is spelled.
    QCOMPARE(path, found ? QDir::cleanPath(bin + "/" + placed) : QString(REAL_LIBRARY));
  }

  void missingLibraryAnswersMinusOneSilently_data() {
    QTest::addColumn<QString>("call");
    for (const char* call : {"AMDeviceConnect", "AMDeviceIsPaired", "AMDeviceValidatePairing",
                             "AMDeviceStartSession", "AMDeviceCopyDeviceIdentifier", "AFCConnectionOpen",
                             "AFCConnectionClose", "AFCDirectoryClose", "AFCFileRefRead", "AFCFileInfoOpen"})
      QTest::newRow(call) << QString(call);
  }

  void missingLibraryAnswersMinusOneSilently() {
    QFETCH(QString, call);
    // The path points to a file that does not exist, so no library loads for any of the calls
    // below.
    UseLibrary(_home.path() + "/no/libSnapwickMobileDevice.so");
    std::int32_t out = 5;
    std::uint32_t length = 9;
    char buffer[9];
    std::intptr_t result = 0;
    if (call == "AMDeviceConnect")
      result = MobileDevice::AMDeviceConnect(1);
    else if (call == "AMDeviceIsPaired")
      result = MobileDevice::AMDeviceIsPaired(1);
    else if (call == "AMDeviceValidatePairing")
      result = MobileDevice::AMDeviceValidatePairing(1);
    else if (call == "AMDeviceStartSession")
      result = MobileDevice::AMDeviceStartSession(1);
    else if (call == "AMDeviceCopyDeviceIdentifier")
      result = MobileDevice::AMDeviceCopyDeviceIdentifier(1);
    else if (call == "AFCConnectionOpen")
      result = MobileDevice::AFCConnectionOpen(1, 0, out);
    else if (call == "AFCConnectionClose")
      result = MobileDevice::AFCConnectionClose(out);
    else if (call == "AFCDirectoryClose")
      result = MobileDevice::AFCDirectoryClose(1, 2);
    else if (call == "AFCFileRefRead")
      result = MobileDevice::AFCFileRefRead(1, 2, buffer, length);
    else if (call == "AFCFileInfoOpen")
      result = MobileDevice::AFCFileInfoOpen(1, "/", out);
    // Every call answers -1 and leaves its out parameters at their starting values 5 and 9, and
    // none of them shows a message.
    QCOMPARE(result, std::intptr_t(-1));
    QCOMPARE(out, 5);
    QCOMPARE(length, 9u);
    QVERIFY(_app->MessageBoxes.isEmpty());
  }

  void subscribingWithoutLibraryShowsMessageEveryTime() {
    UseLibrary(_home.path() + "/no/libSnapwickMobileDevice.so");
    DeviceNotificationCallback callback([](AMDeviceNotificationCallbackInfo&) {});
    AMDeviceNotification record;
    record.unknown0 = 42;
    for (int attempt = 1; attempt <= 2; ++attempt) {
      QCOMPARE(MobileDevice::AMDeviceNotificationSubscribe(&callback, 0, 0, 0, record), -1);
      // Each failed subscribe adds one more copy of the message: one after the first attempt, two
      // after the second.
      QCOMPARE(_app->MessageBoxes, QStringList(QList<QString>(attempt, kMissingText)));
    }
    QCOMPARE(record.unknown0, 42);
    // A failed subscribe touches neither the caller's record nor the stored notification pointer.
    QCOMPARE(MobileDevice::_notificationPtr, std::intptr_t(0));
    // Without a subscription, unsubscribing calls nothing and shows nothing.
    QCOMPARE(MobileDevice::AMDeviceNotificationUnsubscribe(), 0);
    QCOMPARE(_app->MessageBoxes.size(), 2);
    // With an explicit handle, unsubscribing does go to the library and so adds a third message.
    QCOMPARE(MobileDevice::AMDeviceNotificationUnsubscribe(7), -1);
    QCOMPARE(_app->MessageBoxes.size(), 3);
  }

  void hiddenFunctionAnswersMinusOne() {
    // The partial library exports only AMDeviceConnect, which answers 7 for device 0. Every other
    // call answers -1 without calling anything.
    UseLibrary(PARTIAL_LIBRARY);
    QCOMPARE(MobileDevice::AMDeviceConnect(0), 7);
    QCOMPARE(MobileDevice::AMDeviceIsPaired(0), -1);
    std::int64_t file = 3;
    QCOMPARE(MobileDevice::AFCFileRefOpen(1, "/x", 2, 0, file), -1);
    QCOMPARE(file, std::int64_t(3));
    QVERIFY(_app->MessageBoxes.isEmpty());
    AMDeviceNotification record;
    // Unlike the plain calls, a failed subscribe shows the missing message even when only some
    // functions are absent.
    QCOMPARE(MobileDevice::AMDeviceNotificationSubscribe(nullptr, 0, 0, 0, record), -1);
    QCOMPARE(_app->MessageBoxes, QStringList{kMissingText});
    // The string constructor is missing too: its own message, and a null reference.
    QCOMPARE(MobileDevice::StringToCFString("ProductVersion"), std::intptr_t(0));
    QCOMPARE(_app->MessageBoxes, (QStringList{kMissingText, kCoreText}));
  }

  void copyValue_data() {
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("expected");
    QTest::newRow("missing") << QByteArray("Other=1") << QString();
    QTest::newRow("empty") << QByteArray("DeviceName=") << QString();
    QTest::newRow("255 bytes") << "DeviceName=" + QByteArray(255, 'n') << QString(255, 'n');
    // A value longer than 255 characters comes back cut to its first 255.
    QTest::newRow("longer") << "DeviceName=" + QByteArray(400, 'n') << QString(255, 'n');
    QTest::newRow("utf8") << QByteArray("DeviceName=J\xc3\xbcrgens iPhone \xf0\x9f\x93\xb1")
                          << QString::fromUtf8("J\xc3\xbcrgens iPhone \xf0\x9f\x93\xb1");
  }

  void copyValue() {
    QFETCH(QByteArray, line);
    QFETCH(QString, expected);
    const std::int32_t device = Attach(Phone("value", {line}));
    QCOMPARE(MobileDevice::AMDeviceCopyValue(device, 0, "DeviceName"), expected);
    // After Detach the same handle has no values, so it reads back as empty.
    Detach(device);
    // A phone that has left has no values.
    QCOMPARE(MobileDevice::AMDeviceCopyValue(device, 0, "DeviceName"), QString());
  }

  void wholeRoadOnTheEventLoop() {
    QList<AMDeviceNotificationCallbackInfo> events;
    bool onEventLoop = true;
    // The callback collects each event and stays true only while every event arrives on the main
    // thread.
    DeviceNotificationCallback callback([&](AMDeviceNotificationCallbackInfo& info) {
      events << info;
      onEventLoop = onEventLoop && QThread::currentThread() == QCoreApplication::instance()->thread();
    });
    // The "!" line is a script entry of the values file, and here it supplies the device
    // identifier.
    const std::int32_t device =
        Attach(Phone("road", {"SerialNumber=SN1", "ProductVersion=4.3", "!Identifier=udid-1"},
                     {{"Photos/Photo Database", QByteArray(1000, 'd')}, {"Photos/Thumbs/F1_1.ithmb", "t"}}));
    AMDeviceNotification record;
    QCOMPARE(MobileDevice::AMDeviceNotificationSubscribe(&callback, 0, 0, 0, record), 0);
    QVERIFY(MobileDevice::_notificationPtr != 0);
    QCOMPARE(record.callback, 1);
    // Events arrive through the event loop, so QTRY_COMPARE keeps the loop running until the
    // connect event shows up.
    QTRY_COMPARE(events.size(), 1);
    QCOMPARE(events[0].deviceHandle, std::uint32_t(device));
    QCOMPARE(events[0].messageCode, std::uint32_t(ManaStructs::DeviceConnected));

    QCOMPARE(MobileDevice::AMDeviceConnect(device), 0);
    QVERIFY(MobileDevice::AMDeviceIsPaired(device) != 0);
    QCOMPARE(MobileDevice::AMDeviceValidatePairing(device), 0);
    QCOMPARE(MobileDevice::AMDeviceStartSession(device), 0);
    QCOMPARE(MobileDevice::CFStringRefToString(MobileDevice::AMDeviceCopyDeviceIdentifier(device)),
             QString("udid-1"));
    QCOMPARE(MobileDevice::AMDeviceCopyValue(device, 0, "ProductVersion"), QString("4.3"));
    std::int32_t afc = 0;
    QCOMPARE(MobileDevice::AMDeviceStartService(device, QString("com.apple.afc"), afc, 0), 0);
    // The opened connection handle is written back into afc over the service handle.
    QCOMPARE(MobileDevice::AFCConnectionOpen(afc, 0, afc), 0);

    std::int32_t info = 0;
    QCOMPARE(MobileDevice::AFCFileInfoOpen(afc, "/Photos/Photo Database", info), 0);
    const QHash<QString, QString> facts = MobileDevice::ReadDictionary(info);
    QCOMPARE(facts.value("st_size"), QString("1000"));
    QCOMPARE(facts.value("st_ifmt"), QString("S_IFREG"));
    std::intptr_t key = 0;
    std::intptr_t value = 0;
    // ReadDictionary reads every key and closes the info handle, so a further read fails with a
    // non-zero answer.
    QVERIFY(MobileDevice::AFCKeyValueRead(info, key, value) != 0); // ReadDictionary closed it

    std::int32_t dir = 0;
    QCOMPARE(MobileDevice::AFCDirectoryOpen(afc, "/Photos", dir), 0);
    QStringList names;
    QString name = "x";
    // name starts as "x" so the loop runs at least once. An empty name marks the end of the
    // listing, including the "." and ".." entries.
    while (!name.isEmpty()) {
      QCOMPARE(MobileDevice::AFCDirectoryRead(afc, dir, name), 0);
      if (!name.isEmpty()) names << name;
    }
    QCOMPARE(names, (QStringList{".", "..", "Photo Database", "Thumbs"}));
    // Reading past the end keeps answering 0 with an empty name.
    QCOMPARE(MobileDevice::AFCDirectoryRead(afc, dir, name), 0);
    QCOMPARE(name, QString());
    QCOMPARE(MobileDevice::AFCDirectoryClose(afc, dir), 0);

    std::int64_t file = 0;
    QCOMPARE(MobileDevice::AFCFileRefOpen(afc, "/Photos/Photo Database", 2, 0, file), 0);
    QByteArray buffer(4096, '\0');
    std::uint32_t length = std::uint32_t(buffer.size());
    // length goes in as the buffer size, 4096, and comes back as the bytes read, here the file's
    // 1000.
    QCOMPARE(MobileDevice::AFCFileRefRead(afc, file, buffer.data(), length), 0);
    QCOMPARE(length, 1000u);
    QCOMPARE(MobileDevice::AFCFileRefClose(afc, file), 0);

    Detach(device);
    QTRY_COMPARE(events.size(), 2);
    QCOMPARE(events[1].messageCode, std::uint32_t(ManaStructs::DeviceDisconnected));
    QVERIFY(onEventLoop);
    // Unsubscribing without a handle uses the stored pointer and then clears it to 0.
    QCOMPARE(MobileDevice::AMDeviceNotificationUnsubscribe(), 0);
    QCOMPARE(MobileDevice::_notificationPtr, std::intptr_t(0));
    QVERIFY(_app->Sleeps.isEmpty());
  }

  void logWithholdsDeviceIdentifiers() {
    Logger::mLoggingOn = true;
    const std::int32_t device =
        Attach(Phone("log", {"SerialNumber=C39XQ1ABCDEF", "FirmwareVersion=iBoot-1234"}));
    QCOMPARE(MobileDevice::AMDeviceCopyValue(device, 0, "SerialNumber"), QString("C39XQ1ABCDEF"));
    QCOMPARE(MobileDevice::AMDeviceCopyValue(device, 0, "FirmwareVersion"), QString("iBoot-1234"));
    Logger::mLoggingOn = false;
    Detach(device);
    QFile log(Logger::mLocation.NativePath());
    QVERIFY(log.open(QIODevice::ReadOnly));
    const QByteArray text = log.readAll();
    // The log records each argument after a tab. The firmware value shows as it is, while the
    // serial number appears only as "(withheld)".
    QVERIFY(text.contains("(s)\tiBoot-1234"));
    QVERIFY(text.contains("(s)\t(withheld)"));
    QVERIFY(!text.contains("C39XQ1ABCDEF"));
    QVERIFY(text.contains("(functionName)\tAMDeviceCopyValue"));
  }
};

// No widgets are needed, so a QCoreApplication supplies the event loop that the notification
// events use.
QTEST_GUILESS_MAIN(TestBinding)
#include "tst_binding.moc"
