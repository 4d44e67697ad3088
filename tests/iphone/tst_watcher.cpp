// The iPhone watcher against simulated phones that arrive and leave on the
// library's own thread. The watcher is one per process, so the cases run in
// this order on one shared watcher and each leaves no phone attached.

#include "PhoneEnv.h"
#include "ProcessThreads.h"

#include <DeviceEventData.h>
#include <Exceptions.h>
#include <IObserver.h>
#include <QSet>
#include <QtTest>
#include <Thread.h>
#include <UncaughtExceptions.h>
#include <algorithm>
#include <iPhoneConnectionListener.h>
#include <iPhoneFileSystem.h>
#include <thread>

namespace {

struct Heard {
  QString event;
  std::shared_ptr<iPhone> phone;
  bool connectedThen;
};

// Knows the phones by the names the test gave them when it attached them: a
// phone told as not answering is still being connected, and nothing it reads
// may be read yet.
class Recorder : public IObserver {
public:
  QList<Heard> heard;
  QString failOn;
  QHash<std::int32_t, QString> names; // by device handle
  bool Notify(const std::shared_ptr<Subject>& subject, const QString& eventName,
              const QVariant& data) override {
    if (!std::dynamic_pointer_cast<iPhoneConnectionListener>(subject))
      throw IllegalCastException("not the watcher");
    auto phone = iPhone::FromVariant(data);
    if (!phone) throw IllegalCastException("no phone");
    heard << Heard{eventName, phone, phone->IsConnected()};
    if (eventName == failOn)
      throw RuntimeException("observer failed on " + names.value(phone->DeviceHandle()));
    return false;
  }
  QStringList Summary() const {
    QStringList lines;
    for (const Heard& h : heard)
      lines << h.event + " " + names.value(h.phone->DeviceHandle());
    return lines;
  }
};

class Silent : public IObserver {
public:
  bool Notify(const std::shared_ptr<Subject>&, const QString&, const QVariant&) override { return false; }
};

QStringList Names(const std::vector<std::shared_ptr<iPhone>>& phones) {
  QStringList names;
  for (const auto& phone : phones)
    names << phone->DeviceName();
  return names;
}

} // namespace

class TestWatcher : public QObject {
  Q_OBJECT

  std::unique_ptr<PhoneEnv> _env;
  std::shared_ptr<Recorder> _recorder = std::make_shared<Recorder>();
  QMap<QString, std::int32_t> _devices;
  QStringList _uncaught;

  QString Good(const QString& name, const QList<QByteArray>& extra = {}) {
    return _env->Phone(name, QList<QByteArray>{"DeviceName=" + name.toUtf8(), "ProductVersion=4.1"} + extra);
  }

  // Attaches, then detaches, from a thread other than the event loop's.
  void Fire(const QList<QPair<QString, QString>>& steps) {
    std::thread([&] {
      for (const auto& [action, name] : steps) {
        if (action == "attach")
          _recorder->names[_devices[name] = PhoneEnv::Attach(_env->home.path() + "/phones/" + name)] = name;
        else
          PhoneEnv::Detach(_devices.take(name));
      }
    }).join();
  }

private slots:
  void initTestCase() {
    _env = std::make_unique<PhoneEnv>();
    platform::SetUncaughtExceptionHandler([this](std::exception_ptr error) {
      try {
        std::rethrow_exception(error);
      } catch (const RuntimeException& e) {
        _uncaught << e.Message;
      } catch (...) {
        _uncaught << "?";
      }
    });
  }

  void init() {
    _recorder->heard.clear();
    _recorder->failOn.clear();
    _uncaught.clear();
  }

  // A case that failed half-way leaves its phones attached; they leave here,
  // so that the next case starts with none.
  void cleanup() {
    QList<QPair<QString, QString>> left;
    for (const QString& name : _devices.keys())
      left << qMakePair(QString("detach"), name);
    if (!left.isEmpty()) Fire(left);
    // The last case keeps a phone listed on purpose: only the ones let go here must go.
    if (!left.isEmpty() && iPhoneConnectionListener::IsListening())
      QTRY_VERIFY_WITH_TIMEOUT(iPhoneConnectionListener::Connections().empty(), 30000);
    // A phone is unlisted before its departure is told: that too ends before the next case.
    QTRY_VERIFY_WITH_TIMEOUT(!iPhoneConnectionListener::IsBusy(), 30000);
  }

  void cleanupTestCase() {
    if (iPhoneConnectionListener::IsListening()) iPhoneConnectionListener::StopListeningForEvents();
    _env.reset();
  }

  void missingLibraryShowsItsMessageOnEveryAttempt() {
    Settings::SetValue(MobileDevice::kLibrarySetting, _env->home.path() + "/no/library.so");
    auto silent = std::make_shared<Silent>();
    iPhoneConnectionListener::AddObserver(silent, DeviceEventData::kConnected);
    iPhoneConnectionListener::AddObserver(silent, DeviceEventData::kDisconnected);
    QVERIFY(!iPhoneConnectionListener::IsListening());
    QCOMPARE(_env->app->MessageBoxes.size(), 2);
    Settings::SetValue(MobileDevice::kLibrarySetting, QString(SIM_LIBRARY));
  }

  void arrivalsAndDeparturesInOrder() {
    iPhoneConnectionListener::AddObserver(_recorder, DeviceEventData::kConnected);
    iPhoneConnectionListener::AddObserver(_recorder, DeviceEventData::kDisconnected);
    iPhoneConnectionListener::AddObserver(_recorder, DeviceEventData::kNotAnswering);
    QVERIFY(iPhoneConnectionListener::IsListening());
    Good("A");
    Good("B");
    Good("Unpaired", {"!Paired=0"});
    Good("D");
    Fire({{"attach", "A"}, {"attach", "B"}, {"attach", "Unpaired"}, {"attach", "D"}});
    QTRY_COMPARE(_recorder->Summary(), (QStringList{"Connected A", "Connected B", "Connected D"}));
    QTRY_VERIFY(!iPhoneConnectionListener::IsBusy());
    QCOMPARE(Names(iPhoneConnectionListener::Connections()), (QStringList{"A", "B", "D"}));
    for (const Heard& h : _recorder->heard)
      QVERIFY(h.connectedThen);
    // No pause of the connections held the event loop.
    QCOMPARE(_env->app->SleepsOnTheEventLoop, 0);
    QVERIFY(_env->app->Sleeps.size() >= 3 * 6);

    const auto a = _recorder->heard[0].phone;
    const auto b = _recorder->heard[1].phone;
    Fire({{"detach", "B"}, {"detach", "Unpaired"}, {"detach", "A"}});
    QTRY_COMPARE(_recorder->heard.size(), 5);
    QTRY_VERIFY(!iPhoneConnectionListener::IsBusy());
    QCOMPARE(_recorder->Summary().mid(3), (QStringList{"Disconnected B", "Disconnected A"}));
    QCOMPARE(_recorder->heard[3].phone, b); // the very object announced before
    QCOMPARE(_recorder->heard[4].phone, a);
    QCOMPARE(Names(iPhoneConnectionListener::Connections()), QStringList{"D"});
    // What a phone held is released once it has left, on the phone's own
    // thread, which the departure does not wait for; its values stay readable.
    QTRY_COMPARE(b->AFCHandle(), 0);
    QCOMPARE(b->ProductVersion(), QString("4.1"));

    Fire({{"detach", "D"}});
    QTRY_COMPARE(_recorder->heard.size(), 6);
    QCOMPARE(_recorder->Summary().last(), QString("Disconnected D"));
    QVERIFY(iPhoneConnectionListener::Connections().empty());
  }

  void phoneLeavingWhileBeingConnectedIsNeverListed() {
    Good("E");
    Good("F");
    Fire({{"attach", "E"}, {"detach", "E"}, {"attach", "F"}});
    QTRY_COMPARE(_recorder->Summary(), QStringList{"Connected F"});
    QTRY_VERIFY(!iPhoneConnectionListener::IsBusy());
    QCOMPARE(Names(iPhoneConnectionListener::Connections()), QStringList{"F"});
    Fire({{"detach", "F"}});
    QTRY_COMPARE(_recorder->Summary().last(), QString("Disconnected F"));
    QVERIFY(iPhoneConnectionListener::Connections().empty());
  }

  void observerFailureIsReportedAndTheNextPhoneStillComes() {
    Good("G");
    Good("H");
    _recorder->failOn = DeviceEventData::kConnected;
    Fire({{"attach", "G"}, {"attach", "H"}});
    QTRY_COMPARE(_uncaught, (QStringList{"observer failed on G", "observer failed on H"}));
    QCOMPARE(Names(iPhoneConnectionListener::Connections()), (QStringList{"G", "H"}));
    _recorder->failOn.clear();
    Fire({{"detach", "G"}, {"detach", "H"}});
    QTRY_VERIFY(iPhoneConnectionListener::Connections().empty());
  }

  void accessModeAppliesToLaterPhones() {
    Good("Afc2Only", {"!Service.com.apple.afc=5"});
    Good("Afc2OnlyToo", {"!Service.com.apple.afc=5"});
    Good("Sentinel");
    iPhoneConnectionListener::ListenForEvents(iPhone::FullAccessFirst);
    QVERIFY(iPhoneConnectionListener::IsListening());
    Fire({{"attach", "Afc2Only"}});
    QTRY_COMPARE(_recorder->Summary(), QStringList{"Connected Afc2Only"});
    iPhoneConnectionListener::ListenForEvents(iPhone::MediaAccess);
    Fire({{"attach", "Afc2OnlyToo"}, {"attach", "Sentinel"}});
    QTRY_COMPARE(_recorder->Summary().last(), QString("Connected Sentinel"));
    QCOMPARE(Names(iPhoneConnectionListener::Connections()), (QStringList{"Afc2Only", "Sentinel"}));
    Fire({{"detach", "Afc2Only"}, {"detach", "Afc2OnlyToo"}, {"detach", "Sentinel"}});
    QTRY_VERIFY(iPhoneConnectionListener::Connections().empty());
  }

  void fileSystemsOfTheListedPhones() {
    Good("I");
    Fire({{"attach", "I"}});
    QTRY_COMPARE(_recorder->Summary(), QStringList{"Connected I"});
    iPhoneFileSystem prototype(nullptr, "iPhone", "iTunes_Control/iTunes/", "iTunes_Control/",
                               "iTunes_Control/Artwork/", "Photos/");
    // Already listening: no wait, so no framework thread is needed.
    const auto all = prototype.GetAllDevices();
    QCOMPARE(all.size(), std::size_t(1));
    auto fileSystem = std::dynamic_pointer_cast<iPhoneFileSystem>(all[0]);
    QVERIFY(fileSystem);
    QCOMPARE(fileSystem->Phone(), _recorder->heard[0].phone);
    QCOMPARE(fileSystem->PhotoDBPath(), QString("/Photos/Photo Database"));
    QVERIFY(iPhoneConnectionListener::IsListening());
    Fire({{"detach", "I"}});
    QTRY_VERIFY(iPhoneConnectionListener::Connections().empty());
  }

  // A phone whose connection does not answer (held at its connect, at a value
  // read, at the opening of its file service) delays only itself: another
  // phone plugged in meanwhile is published once the held one has been told
  // as not answering, one unplugged meanwhile at once, and the held one is
  // never waited for. Then it answers and is published as connected, or it is
  // unplugged and published as gone: either way the very object told as not
  // answering.
  void aPhoneThatDoesNotAnswerDelaysOnlyItself_data() {
    QTest::addColumn<QString>("heldAt");
    QTest::addColumn<bool>("anotherPlugged"); // else one listed before is unplugged
    QTest::addColumn<bool>("answers");        // else the held one is unplugged
    for (const char* heldAt : {"Connect", "Value", "ConnectionOpen"})
      for (const bool plugged : {true, false})
        for (const bool answers : {true, false})
          QTest::addRow("held at %s, another %s, then %s", heldAt, plugged ? "plugged" : "unplugged",
                        answers ? "answers" : "unplugged")
              << QString(heldAt) << plugged << answers;
  }
  void aPhoneThatDoesNotAnswerDelaysOnlyItself() {
    QFETCH(QString, heldAt);
    QFETCH(bool, anotherPlugged);
    QFETCH(bool, answers);
    Good("Hung", {"!HoldAt=" + heldAt.toUtf8()});
    Good("Other");
    if (!anotherPlugged) {
      Fire({{"attach", "Other"}});
      QTRY_COMPARE(_recorder->Summary(), QStringList{"Connected Other"});
      _recorder->heard.clear();
    }
    Fire({{"attach", "Hung"}});
    const std::int32_t hung = _devices.value("Hung");
    QTRY_VERIFY(PhoneEnv::HeldCalls(hung) > 0);
    Fire({{anotherPlugged ? "attach" : "detach", "Other"}});
    if (anotherPlugged) {
      QTRY_COMPARE_WITH_TIMEOUT(_recorder->Summary(), (QStringList{"NotAnswering Hung", "Connected Other"}),
                                30000);
    } else {
      QTRY_VERIFY_WITH_TIMEOUT(_recorder->Summary().size() == 2, 30000);
      const QStringList heard = _recorder->Summary();
      QCOMPARE(QSet<QString>(heard.cbegin(), heard.cend()),
               (QSet<QString>{"Disconnected Other", "NotAnswering Hung"}));
    }
    QVERIFY(PhoneEnv::HeldCalls(hung) > 0); // nobody waited for it
    QCOMPARE(Names(iPhoneConnectionListener::Connections()),
             anotherPlugged ? QStringList{"Other"} : QStringList{});
    const auto told = _recorder->heard[_recorder->Summary().indexOf("NotAnswering Hung")].phone;
    QVERIFY(!_recorder->heard[_recorder->Summary().indexOf("NotAnswering Hung")].connectedThen);
    QVERIFY(iPhoneConnectionListener::IsBusy());

    _recorder->heard.clear();
    if (answers)
      PhoneEnv::Release(hung);
    else
      Fire({{"detach", "Hung"}});
    QTRY_COMPARE(_recorder->Summary(), QStringList{(answers ? "Connected Hung" : "Disconnected Hung")});
    QCOMPARE(_recorder->heard[0].phone, told);
    QCOMPARE(_recorder->heard[0].connectedThen, answers);
    const auto& listed = iPhoneConnectionListener::Connections();
    QCOMPARE(std::count(listed.begin(), listed.end(), told), answers ? 1 : 0);
    if (answers) QCOMPARE(told->DeviceName(), QString("Hung"));
    QTRY_VERIFY(!iPhoneConnectionListener::IsBusy());
  }

  // Phones that do not answer take a few threads at most, one each: those
  // plugged in after them wait for their turn, which comes as soon as one of
  // the held ones leaves. Over several rounds of held phones the threads stay
  // as few, and they end once the phones have gone.
  void phonesThatDoNotAnswerTakeAFewThreads() {
    constexpr int kPhones = iPhoneConnectionListener::kChecksAtOnce + 4;
    const int before = ProcessThreads();
    for (int round = 0; round < 3; ++round) {
      QList<QPair<QString, QString>> plugged;
      QStringList names;
      for (int i = 0; i < kPhones; ++i) {
        names << QStringLiteral("Held %1.%2").arg(round).arg(i);
        Good(names.last(), {"!HoldAt=Connect"});
        plugged << qMakePair(QString("attach"), names.last());
      }
      Fire(plugged);
      const auto held = [&] {
        int calls = 0;
        for (const QString& name : names)
          calls += _devices.contains(name) ? PhoneEnv::HeldCalls(_devices.value(name)) : 0;
        return calls;
      };
      QTRY_COMPARE(held(), iPhoneConnectionListener::kChecksAtOnce);
      QVERIFY2(ProcessThreads() <= before + iPhoneConnectionListener::kChecksAtOnce + 1,
               qPrintable(QString::number(ProcessThreads() - before)));
      // The first one leaves: the first of those waiting takes its place.
      Fire({{"detach", names.first()}});
      QTRY_VERIFY(_devices.contains(names[iPhoneConnectionListener::kChecksAtOnce]) &&
                  PhoneEnv::HeldCalls(_devices.value(names[iPhoneConnectionListener::kChecksAtOnce])) > 0);
      QTRY_COMPARE(held(), iPhoneConnectionListener::kChecksAtOnce);
      QList<QPair<QString, QString>> unplugged;
      for (const QString& name : names.mid(1))
        unplugged << qMakePair(QString("detach"), name);
      Fire(unplugged);
      QTRY_VERIFY(!iPhoneConnectionListener::IsBusy());
      QVERIFY(iPhoneConnectionListener::Connections().empty());
    }
    QTRY_VERIFY_WITH_TIMEOUT(ProcessThreads() <= before, 30000);
    // None of them was ever published as connected.
    QCOMPARE(_recorder->Summary().filter(QRegularExpression("^Connected ")), QStringList{});
  }

  // Last: a phone that leaves while nobody listens stays listed.
  void stoppingKeepsTheListedPhones() {
    Good("J");
    Fire({{"attach", "J"}});
    QTRY_COMPARE(_recorder->Summary(), QStringList{"Connected J"});
    iPhoneConnectionListener::StopListeningForEvents();
    QVERIFY(!iPhoneConnectionListener::IsListening());
    Fire({{"detach", "J"}});
    QCOMPARE(Names(iPhoneConnectionListener::Connections()), QStringList{"J"});

    iPhoneFileSystem prototype;
    QVERIFY_THROWS_EXCEPTION(NilObjectException, prototype.GetAllDevices()); // waiting needs a thread
    std::vector<std::shared_ptr<DeviceFileSystem>> found;
    bool done = false;
    _env->app->Sleeps.clear();
    Thread loader([&] {
      found = prototype.GetAllDevices();
      done = true;
    });
    loader.Run();
    QTRY_VERIFY(done);
    QCOMPARE(found.size(), std::size_t(1));
    QCOMPARE(_env->app->Sleeps, QList<int>(40, 100));
    QVERIFY(!iPhoneConnectionListener::IsListening()); // it stops what it started

    iPhoneConnectionListener::AddObserver(std::make_shared<Silent>(), DeviceEventData::kConnected);
    QVERIFY(iPhoneConnectionListener::IsListening());
  }
};

QTEST_GUILESS_MAIN(TestWatcher)
#include "tst_watcher.moc"
