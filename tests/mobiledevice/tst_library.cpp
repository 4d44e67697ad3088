// The library itself: what both builds export, and the simulated build's
// behaviour through its C interface.

#include "SimPhone.h"
#include "SnapwickMobileDevice.h"

#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <dlfcn.h>
#include <mutex>
#include <thread>

namespace {

// The exports both builds must share. exportsEveryBoundName checks that each of these is defined,
// and that nothing outside this list (plus kSimOnly for the simulated build) is exported.
const QStringList kBoundNames = {"AMDeviceNotificationSubscribe",
                                 "AMDeviceNotificationUnsubscribe",
                                 "AMDeviceConnect",
                                 "AMDeviceIsPaired",
                                 "AMDeviceValidatePairing",
                                 "AMDeviceStartSession",
                                 "AMDeviceCopyDeviceIdentifier",
                                 "AMDeviceCopyValue",
                                 "AMDeviceStartService",
                                 "AFCConnectionOpen",
                                 "AFCConnectionClose",
                                 "AFCDirectoryOpen",
                                 "AFCDirectoryRead",
                                 "AFCDirectoryClose",
                                 "AFCDirectoryCreate",
                                 "AFCRemovePath",
                                 "AFCRenamePath",
                                 "AFCFileInfoOpen",
                                 "AFCKeyValueRead",
                                 "AFCKeyValueClose",
                                 "AFCFileRefOpen",
                                 "AFCFileRefClose",
                                 "AFCFileRefRead",
                                 "AFCFileRefWrite",
                                 "AFCFlushData",
                                 "AFCFileRefSeek",
                                 "AFCFileRefTell",
                                 "AFCFileRefSetFileSize",
                                 "__CFStringMakeConstantString",
                                 "CFRelease"};
// Control entry points that only the simulated build exports. The tests below use them to attach
// and detach phones, to hold events and to refuse thread starts.
const QStringList kSimOnly = {"SnapwickSimAttach",
                              "SnapwickSimDetach",
                              "SnapwickSimHold",
                              "SnapwickSimRelease",
                              "SnapwickSimHoldEvents",
                              "SnapwickSimHeldCalls",
                              "SnapwickSimRefuseThreadStarts"};

// Loads the simulated library once per process, with every symbol bound at load and kept out of
// the global namespace. A failed load leaves the handle null for every later call, and
// initTestCase reports it.
void* Sim() {
  static void* handle = dlopen(SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return handle;
}

// Looks up a symbol in the simulated library and casts it to the function type F. A name the
// library lacks gives a null pointer.
template <class F> F* Fn(const char* name) {
  return reinterpret_cast<F*>(dlsym(Sim(), name));
}
// Takes the function type from the header's own declaration, so each call's arguments are checked
// against the real signature. Each use repeats the dlsym lookup.
#define CALL(name) Fn<decltype(::name)>(#name)

// One delivered notification: the thread that ran the callback, plus the device handle and message
// code it carried.
struct Event {
  std::thread::id thread;
  uint32_t device;
  uint32_t message;
};
// Guards gEvents, because Record runs on the library's thread while the test thread counts and
// reads the events.
std::mutex gEventsMutex;
QList<Event> gEvents;

// The subscription callback. It appends under the lock and records the calling thread, so a test
// can check that delivery happened off the test thread.
void Record(SmdNotificationInfo* info) {
  std::lock_guard<std::mutex> lock(gEventsMutex);
  gEvents.append({std::this_thread::get_id(), info->deviceHandle, info->messageCode});
}

// Takes the same lock as Record, so QTRY_COMPARE can poll the count while events are still
// arriving.
qsizetype EventCount() {
  std::lock_guard<std::mutex> lock(gEventsMutex);
  return gEvents.size();
}

// Opens the file service of a freshly attached phone; 0 on failure.
uint32_t OpenAfc(const QString& folder) {
  // Each call attaches a new phone for the folder, and this helper never detaches it.
  const uint32_t device = CALL(SnapwickSimAttach)(folder.toUtf8().constData());
  uint32_t service = 0;
  uint32_t connection = 0;
  // The service name as a string object made by the library itself, as the program would pass it.
  SmdString* name = CALL(__CFStringMakeConstantString)("com.apple.afc");
  if (CALL(AMDeviceStartService)(device, name, &service, 0) != 0) return 0;
  if (CALL(AFCConnectionOpen)(service, 0, &connection) != 0) return 0;
  return connection;
}

// A failed open yields the single entry "<failed>", so a comparison shows the failure. Reading
// stops at the first non-zero status or null entry, and the directory handle is always closed
// afterwards.
QStringList List(uint32_t connection, const char* path) {
  uint32_t dir = 0;
  if (CALL(AFCDirectoryOpen)(connection, path, &dir) != 0) return {"<failed>"};
  QStringList names;
  const char* entry = nullptr;
  while (CALL(AFCDirectoryRead)(connection, dir, &entry) == 0 && entry)
    names << QString::fromUtf8(entry);
  CALL(AFCDirectoryClose)(connection, dir);
  return names;
}

} // namespace

class TestLibrary : public QObject {
  Q_OBJECT

private slots:
  // Every test reaches the library through Sim(), so a failed load stops the run here with
  // dlerror's text.
  void initTestCase() { QVERIFY2(Sim(), dlerror()); }

  // The "real" row expects exactly the shared names. The "simulated" row expects those plus the
  // control names.
  void exportsEveryBoundName_data() {
    QTest::addColumn<QString>("library");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("real") << REAL_LIBRARY << kBoundNames;
    QTest::newRow("simulated") << SIM_LIBRARY << (kBoundNames + kSimOnly);
  }

  void exportsEveryBoundName() {
    QFETCH(QString, library);
    QFETCH(QStringList, expected);
    QProcess nm;
    // -D lists the dynamic symbol table and --defined-only leaves out imports, so only what the
    // library itself provides is seen.
    nm.start(NM_TOOL, {"-D", "--defined-only", library});
    QVERIFY(nm.waitForFinished(30000));
    QCOMPARE(nm.exitCode(), 0);
    QSet<QString> exported;
    // A defined symbol's line reads "address type name", and simplified() collapses runs of
    // spaces. So three fields mean a symbol, and the third field is its name. Lines with any other
    // count, such as the trailing empty one, are skipped.
    for (const QByteArray& line : nm.readAllStandardOutput().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() == 3) exported.insert(QString::fromLatin1(fields[2]));
    }
    for (const QString& name : expected)
      QVERIFY2(exported.contains(name), qPrintable(name + " missing"));
    // Nothing else leaves the library: no C++ runtime names for the program to trip over.
    for (const QString& name : exported)
      QVERIFY2(expected.contains(name), qPrintable(name + " exported"));
  }

  // The rows cover empty text, plain text, exactly 255 bytes, 300 bytes cut to 255, and a
  // multi-byte character straddling the limit.
  void stringObjectLayout_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("empty") << QByteArray() << QByteArray();
    QTest::newRow("ascii") << QByteArray("ProductVersion") << QByteArray("ProductVersion");
    QTest::newRow("255 bytes") << QByteArray(255, 'x') << QByteArray(255, 'x');
    QTest::newRow("300 bytes") << QByteArray(300, 'x') << QByteArray(255, 'x');
    // A two-byte character across the 255-byte limit is dropped whole.
    QTest::newRow("utf8 at limit") << QByteArray(254, 'a') + "\xc3\xbc" << QByteArray(254, 'a');
  }

  // The object holds a length byte at offset 8, the text from offset 9, and a zero right after it.
  // For example, 300 bytes of 'x' give length 255, 'x' in bytes 9 through 263, and zero at byte
  // 264.
  void stringObjectLayout() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, stored);
    const auto* object =
        reinterpret_cast<const unsigned char*>(CALL(__CFStringMakeConstantString)(text.constData()));
    QVERIFY(object);
    QCOMPARE(int(object[8]), stored.size());
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(object) + 9, stored.size()), stored);
    QCOMPARE(int(object[9 + stored.size()]), 0);
    // Asking twice for the same text gives the same pointer, so the library hands out one object
    // per text.
    QCOMPARE(CALL(__CFStringMakeConstantString)(text.constData()),
             CALL(__CFStringMakeConstantString)(text.constData()));
  }

  // The sequence is: attach a, subscribe, attach b, detach a. It expects three events in exactly
  // that order, each run on a thread other than the test's own.
  void eventsComeInOrderFromTheLibrarysThread() {
    QTemporaryDir dir;
    const QString a = SimPhone::Make(dir.path(), "a", {"DeviceName=A"});
    const QString b = SimPhone::Make(dir.path(), "b", {"DeviceName=B"});
    // gEvents is cleared before subscribing, since Record appends across tests.
    gEvents.clear();
    const uint32_t first = CALL(SnapwickSimAttach)(a.toUtf8().constData());
    SmdNotification* notification = nullptr;
    // Phone a is attached before this subscription, yet its event is expected first. So a
    // subscription also announces phones that are already attached.
    QCOMPARE(CALL(AMDeviceNotificationSubscribe)(Record, 0, 0, 0, &notification), 0);
    QVERIFY(notification);
    // A second subscription is refused while the first runs.
    SmdNotification* second = nullptr;
    QVERIFY(CALL(AMDeviceNotificationSubscribe)(Record, 0, 0, 0, &second) != 0);
    const uint32_t other = CALL(SnapwickSimAttach)(b.toUtf8().constData());
    QCOMPARE(CALL(SnapwickSimDetach)(first), 0);
    // Events arrive asynchronously from the library's thread, so the test waits for all three
    // rather than reading at once.
    QTRY_COMPARE(EventCount(), 3);
    // Once unsubscribed, detaching other adds no event, and the count stays at 3.
    QCOMPARE(CALL(AMDeviceNotificationUnsubscribe)(notification), 0);
    CALL(SnapwickSimDetach)(other);
    QCOMPARE(EventCount(), 3);
    // Each attach is delivered with message 1, including first, which was attached before
    // subscribing. The later detach of first is delivered with message 2.
    const QList<QPair<uint32_t, uint32_t>> expected = {{first, 1}, {other, 1}, {first, 2}};
    for (int i = 0; i < 3; ++i) {
      QCOMPARE(qMakePair(gEvents[i].device, gEvents[i].message), expected[i]);
      QVERIFY(gEvents[i].thread != std::this_thread::get_id());
    }
    // Unsubscribing the same notification a second time is refused.
    QVERIFY(CALL(AMDeviceNotificationUnsubscribe)(notification) != 0);
  }

  // Without the thread that delivers the events the subscription is refused,
  // and says so; the program goes on, and a later one is taken.
  void subscriptionWithoutAThreadIsRefused() {
    QTemporaryDir dir;
    const uint32_t device = CALL(SnapwickSimAttach)(SimPhone::Make(dir.path(), "a", {}).toUtf8().constData());
    gEvents.clear();
    // Thread starts are refused only around the one subscribe call. They are allowed again before
    // any check, because a failing QCOMPARE returns early and would otherwise leave later tests
    // without threads.
    CALL(SnapwickSimRefuseThreadStarts)(1, 0);
    SmdNotification* notification = nullptr;
    const int32_t refused = CALL(AMDeviceNotificationSubscribe)(Record, 0, 0, 0, &notification);
    CALL(SnapwickSimRefuseThreadStarts)(0, 0);
    QCOMPARE(refused, 12); // the library's "no thread", not "already subscribed"
    QCOMPARE(notification, nullptr);
    QCOMPARE(CALL(AMDeviceNotificationSubscribe)(Record, 0, 0, 0, &notification), 0);
    // The second subscription announces the device that is already attached, so exactly one event
    // arrives.
    QTRY_COMPARE(EventCount(), 1);
    QCOMPARE(CALL(AMDeviceNotificationUnsubscribe)(notification), 0);
    CALL(SnapwickSimDetach)(device);
  }

  // Each row scripts the phone with "!Key=value" lines, then gives what connect, the pairing
  // query, pairing validation and session start should return.
  void scriptedDeviceAnswers_data() {
    QTest::addColumn<QList<QByteArray>>("values");
    QTest::addColumn<int>("connect");
    QTest::addColumn<int>("paired");
    QTest::addColumn<bool>("validates");
    QTest::addColumn<int>("session");
    QTest::newRow("good phone") << QList<QByteArray>{} << 0 << 1 << true << 0;
    QTest::newRow("connect fails") << QList<QByteArray>{"!Connect=-3"} << -3 << 1 << true << 0;
    // Without pairing, validation fails and StartSession returns 1 even though no StartSession
    // line is scripted.
    QTest::newRow("never paired") << QList<QByteArray>{"!Paired=0"} << 0 << 0 << false << 1;
    QTest::newRow("pairing refused") << QList<QByteArray>{"!ValidatePairing=12"} << 0 << 1 << false << 0;
    // A StartSession script of "fail" gives 1, while a number such as 2 is passed back as it
    // stands.
    QTest::newRow("no session") << QList<QByteArray>{"!StartSession=fail"} << 0 << 1 << true << 1;
    QTest::newRow("session answers 2") << QList<QByteArray>{"!StartSession=2"} << 0 << 1 << true << 2;
  }

  void scriptedDeviceAnswers() {
    QFETCH(QList<QByteArray>, values);
    QFETCH(int, connect);
    QFETCH(int, paired);
    QFETCH(bool, validates);
    QFETCH(int, session);
    QTemporaryDir dir;
    const uint32_t device =
        CALL(SnapwickSimAttach)(SimPhone::Make(dir.path(), "p", values).toUtf8().constData());
    QCOMPARE(CALL(AMDeviceConnect)(device), connect);
    QCOMPARE(CALL(AMDeviceIsPaired)(device), paired);
    QCOMPARE(CALL(AMDeviceValidatePairing)(device) == 0, validates);
    QCOMPARE(CALL(AMDeviceStartSession)(device), session);
    CALL(SnapwickSimDetach)(device);
    // A token that is gone, or was never handed out, finds nothing.
    QVERIFY(CALL(AMDeviceConnect)(device) != 0);
    QCOMPARE(CALL(AMDeviceIsPaired)(0xDEADu), 0);
    QCOMPARE(CALL(AMDeviceCopyDeviceIdentifier)(device), nullptr);
  }

  // Paths resolve inside the phone's root. Double slashes and "." collapse, ".." past the root is
  // refused, and links are judged by where they point: out of the root is refused, within it
  // opens.
  void pathsNeverLeaveTheRoot_data() {
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<bool>("opens");
    QTest::newRow("inside") << QByteArray("/Photos/a.ithmb") << true;
    QTest::newRow("relative") << QByteArray("Photos//./a.ithmb") << true;
    QTest::newRow("dot dot") << QByteArray("/Photos/../../secret") << false;
    QTest::newRow("link out") << QByteArray("/out/secret") << false;
    QTest::newRow("link in") << QByteArray("/in/a.ithmb") << true;
  }

  void pathsNeverLeaveTheRoot() {
    QFETCH(QByteArray, path);
    QFETCH(bool, opens);
    QTemporaryDir dir;
    // The second phone, "outside", provides another root holding a file that the link below can
    // reach.
    const QString folder = SimPhone::Make(dir.path(), "p", {}, {{"Photos/a.ithmb", "abc"}});
    SimPhone::Make(dir.path(), "outside", {}, {{"secret", "s"}});
    // An absolute link from inside this root to the other phone's root.
    QVERIFY(QFile::link(dir.path() + "/outside/root", folder + "/root/out"));
    // A relative link whose target, "Photos", resolves inside this root.
    QVERIFY(QFile::link("Photos", folder + "/root/in"));
    const uint32_t connection = OpenAfc(folder);
    int64_t file = 0;
    // Only the open status is compared. A handle is closed only when the open succeeded.
    QCOMPARE(CALL(AFCFileRefOpen)(connection, path.constData(), 2, 0, &file) == 0, opens);
    if (opens) QCOMPARE(CALL(AFCFileRefClose)(connection, file), 0);
  }

  void directoryAndFileService() {
    QTemporaryDir dir;
    const QString folder =
        SimPhone::Make(dir.path(), "p", {}, {{"Photos/b.ithmb", "0123456789"}, {"Photos/a/x", "x"}});
    const uint32_t connection = OpenAfc(folder);
    QVERIFY(connection);
    // Entries come back in this order, with "." and ".." first and the subfolder "a" beside the
    // file.
    QCOMPARE(List(connection, "/Photos"), (QStringList{".", "..", "a", "b.ithmb"}));
    QCOMPARE(List(connection, "/Missing"), QStringList{"<failed>"});

    uint32_t info = 0;
    QCOMPARE(CALL(AFCFileInfoOpen)(connection, "/Photos/b.ithmb", &info), 0);
    QMap<QString, QString> pairs;
    const char* key = nullptr;
    const char* value = nullptr;
    // Pairs are read until a non-zero status or a null key or value. Values arrive as text, so the
    // size reads "10".
    while (CALL(AFCKeyValueRead)(info, &key, &value) == 0 && key && value)
      pairs.insert(key, value);
    QCOMPARE(CALL(AFCKeyValueClose)(info), 0);
    QCOMPARE(pairs.value("st_size"), QString("10"));
    QCOMPARE(pairs.value("st_ifmt"), QString("S_IFREG"));

    int64_t file = 0;
    QCOMPARE(CALL(AFCFileRefOpen)(connection, "/Photos/b.ithmb", 2, 0, &file), 0);
    char buffer[8];
    // length is in and out: it is the buffer size going in and the bytes read coming out, so it is
    // reset before each read. For the 10-byte file and an 8-byte buffer, the reads give 8, then 2,
    // then 0 at the end, each with status 0.
    uint32_t length = sizeof buffer;
    QCOMPARE(CALL(AFCFileRefRead)(connection, file, buffer, &length), 0);
    QCOMPARE(QByteArray(buffer, int(length)), QByteArray("01234567"));
    length = sizeof buffer;
    QCOMPARE(CALL(AFCFileRefRead)(connection, file, buffer, &length), 0);
    QCOMPARE(length, 2u);
    length = sizeof buffer;
    QCOMPARE(CALL(AFCFileRefRead)(connection, file, buffer, &length), 0);
    QCOMPARE(length, 0u);
    QCOMPARE(CALL(AFCFileRefClose)(connection, file), 0);
    // Closing a handle that was already closed fails.
    QVERIFY(CALL(AFCFileRefClose)(connection, file) != 0);
  }

  // The "!ReadFails=1" script makes reads fail. A failed read sets length to 0, both for the open
  // file and for a handle that was never opened.
  void failedReadAnswersNoBytes() {
    QTemporaryDir dir;
    const uint32_t connection =
        OpenAfc(SimPhone::Make(dir.path(), "p", {"!ReadFails=1"}, {{"f", QByteArray(100, 'x')}}));
    int64_t file = 0;
    QCOMPARE(CALL(AFCFileRefOpen)(connection, "/f", 2, 0, &file), 0);
    char buffer[64];
    uint32_t length = sizeof buffer;
    QVERIFY(CALL(AFCFileRefRead)(connection, file, buffer, &length) != 0);
    QCOMPARE(length, 0u);
    length = sizeof buffer;
    QVERIFY(CALL(AFCFileRefRead)(connection, 0x7777, buffer, &length) != 0);
    QCOMPARE(length, 0u);
  }
};

QTEST_GUILESS_MAIN(TestLibrary)
#include "tst_library.moc"
