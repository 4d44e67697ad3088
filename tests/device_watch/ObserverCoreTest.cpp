/*
 * Checks the core observer mechanism of Subject. Observers are kept in one list per event name and
 * are told newest first. An observer that answers true, or one that fails, ends the walk, and each
 * observer is handed the very subject it registered on. RecordingObserver writes every
 * notification into a shared WatchLog, and the tests compare that log's lines: an untagged subject
 * appears as "W" and a tagged one by its tag. RunObserverCoreTest is the entry point that main
 * calls.
 */
#include "Exceptions.h"
#include "RecordingObserver.h"
#include "Subject.h"
#include "iPodConnectionListener.h"

#include <QTest>

namespace {

// Registrations are written "Who Event" or "Who Event true" (that observer answers true).
struct Registered {
  // Observers made so far in one test row, keyed by the first word of their registration line.
  QHash<QString, std::shared_ptr<RecordingObserver>> Observers;
};

// Adds the observer named by the first word to `subject` under the event in the second word.
// Observers are kept by name in `made`, so a name seen twice reuses the same object, which lets
// the "registered twice" row add one observer twice. Any third word, whatever it says, makes the
// observer answer true.
std::shared_ptr<RecordingObserver> Register(Subject& subject, const QString& line, WatchLog& log,
                                            Registered& made) {
  const QStringList parts = line.split(QLatin1Char(' '));
  auto& observer = made.Observers[parts[0]];
  // The answer flag is fixed when the observer is first made: after "A Connected", a later "A
  // Connected true" still leaves A answering false.
  if (!observer) observer = std::make_shared<RecordingObserver>(parts[0], log, parts.size() > 2);
  subject.AddObserver(observer, parts[1]);
  return observer;
}

class ObserverCoreTest : public QObject {
  Q_OBJECT
private slots:
  // Each row gives the registrations in order, the event notified and the log lines expected. With
  // A, B and C registered, C is told first and A last. If B answers true, A is never reached.
  void delivery_data() {
    QTest::addColumn<QStringList>("registrations");
    QTest::addColumn<QString>("notified");
    QTest::addColumn<QStringList>("told");
    const QString c = QStringLiteral("Connected");
    QTest::newRow("newest first") << QStringList{"A Connected", "B Connected", "C Connected"} << c
                                  << QStringList{"C/S Connected x", "B/S Connected x", "A/S Connected x"};
    QTest::newRow("true ends the delivery") << QStringList{"A Connected", "B Connected true", "C Connected"}
                                            << c << QStringList{"C/S Connected x", "B/S Connected x"};
    QTest::newRow("newest answers true") << QStringList{"A Connected", "B Connected", "C Connected true"} << c
                                         << QStringList{"C/S Connected x"};
    // One RecordingObserver added twice holds two places in the walk, and it is told at each of
    // them.
    QTest::newRow("registered twice, told twice")
        << QStringList{"A Connected", "B Connected", "A Connected"} << c
        << QStringList{"A/S Connected x", "B/S Connected x", "A/S Connected x"};
    // Only the list for the notified name is walked, so B alone hears Disconnected.
    QTest::newRow("names kept apart") << QStringList{"A Connected", "B Disconnected", "C Connected"}
                                      << QStringLiteral("Disconnected") << QStringList{"B/S Disconnected x"};
    // Notifying a name that no one registered for tells nobody and raises nothing.
    QTest::newRow("no list for the name")
        << QStringList{"A Connected"} << QStringLiteral("Disconnected") << QStringList{};
  }
  void delivery() {
    QFETCH(QStringList, registrations);
    QFETCH(QString, notified);
    QFETCH(QStringList, told);
    WatchLog log;
    Registered made;
    auto subject = std::make_shared<Subject>();
    // With this tag the lines read "/S" instead of the default "W".
    log.SubjectTags.insert(subject.get(), QStringLiteral("S"));
    for (const QString& line : registrations)
      Register(*subject, line, log, made);
    subject->NotifyObservers(notified, QStringLiteral("x"));
    QCOMPARE(log.Lines, told);
  }

  // Observers must be able to tell the sources apart by the subject's class.
  void subjectArgumentIsTheSubjectRegisteredOn() {
    WatchLog log;
    auto plain = std::make_shared<Subject>();
    auto listener = std::make_shared<iPodConnectionListener>();
    auto observer = std::make_shared<RecordingObserver>(QStringLiteral("A"), log);
    plain->AddObserver(observer, QStringLiteral("Disconnected"));
    listener->AddObserver(observer, QStringLiteral("Custom"));

    plain->NotifyObservers(QStringLiteral("Disconnected"), QStringLiteral("x"));
    // The observer receives a shared_ptr to the object it registered on, not a copy or a base-only
    // wrapper.
    QCOMPARE(observer->LastSubject.lock().get(), plain.get());
    // The plain Subject must fail the cast, so the later cast on the listener proves something.
    QVERIFY(!std::dynamic_pointer_cast<iPodConnectionListener>(observer->LastSubject.lock()));

    listener->NotifyObservers(QStringLiteral("Custom"), QStringLiteral("x"));
    QCOMPARE(observer->LastSubject.lock().get(), static_cast<Subject*>(listener.get()));
    // Through the listener the pointer still casts down to iPodConnectionListener, which lets
    // observers tell the sources apart by class.
    QVERIFY(std::dynamic_pointer_cast<iPodConnectionListener>(observer->LastSubject.lock()));
  }

  // Both exceptions are caught below as RuntimeException and told apart by TypeName, so both are
  // expected to derive from it.
  void failingObserverEndsTheDelivery_data() {
    QTest::addColumn<bool>("nilObserver");
    QTest::addColumn<QString>("exceptionType");
    QTest::newRow("nil observer") << true << QStringLiteral("NilObjectException");
    QTest::newRow("observer raises") << false << QStringLiteral("IOException");
  }
  void failingObserverEndsTheDelivery() {
    QFETCH(bool, nilObserver);
    QFETCH(QString, exceptionType);
    WatchLog log;
    auto subject = std::make_shared<Subject>();
    subject->AddObserver(std::make_shared<RecordingObserver>(QStringLiteral("A"), log),
                         QStringLiteral("Connected"));
    auto failing = std::make_shared<RecordingObserver>(QStringLiteral("F"), log);
    failing->OnNotify = [] { throw IOException(QStringLiteral("disk gone")); };
    // Either a null pointer or the throwing observer takes the middle place. AddObserver accepts
    // null here, outside the try, and the failure comes only when the walk reaches that entry.
    subject->AddObserver(nilObserver ? nullptr : failing, QStringLiteral("Connected"));
    subject->AddObserver(std::make_shared<RecordingObserver>(QStringLiteral("C"), log),
                         QStringLiteral("Connected"));

    QString caught;
    try {
      subject->NotifyObservers(QStringLiteral("Connected"), QStringLiteral("x"));
    } catch (const RuntimeException& e) {
      // Compares the exception's own class name as text.
      caught = QString::fromLatin1(e.TypeName());
    }
    QCOMPARE(caught, exceptionType);
    // C, the newest, is told first. F still logs its line before throwing, because
    // RecordingObserver records before it calls OnNotify, while a null entry logs nothing.
    QStringList expected{QStringLiteral("C/W Connected x")};
    if (!nilObserver) expected << QStringLiteral("F/W Connected x");
    QCOMPARE(log.Lines, expected); // A, registered before the failing one, is never told
  }

  // A registration from inside a delivery (a fiber that gave way) must neither
  // tell anyone twice nor break the walk; the newcomer hears the next delivery.
  void registrationDuringDelivery() {
    WatchLog log;
    auto subject = std::make_shared<Subject>();
    auto a = std::make_shared<RecordingObserver>(QStringLiteral("A"), log);
    auto b = std::make_shared<RecordingObserver>(QStringLiteral("B"), log);
    auto late = std::make_shared<RecordingObserver>(QStringLiteral("N"), log);
    subject->AddObserver(a, QStringLiteral("Connected"));
    subject->AddObserver(b, QStringLiteral("Connected"));
    // B's hook adds `late` 64 times in the middle of the walk, then clears itself so that the
    // second delivery does not add 64 more.
    b->OnNotify = [&] {
      for (int i = 0; i < 64; ++i)
        subject->AddObserver(late, QStringLiteral("Connected"));
      b->OnNotify = nullptr;
    };
    // The first walk does not reach the additions made during it, so only B and A appear.
    subject->NotifyObservers(QStringLiteral("Connected"), 1);
    QCOMPARE(log.Lines, (QStringList{"B/W Connected 1", "A/W Connected 1"}));
    log.Lines.clear();
    subject->NotifyObservers(QStringLiteral("Connected"), 2);
    // The second walk gives 64 lines for N, which is newest, then B, then A: 66 lines in all.
    QCOMPARE(log.Lines.size(), 66);
    QCOMPARE(log.Lines.first(), QStringLiteral("N/W Connected 2"));
    QCOMPARE(log.Lines.last(), QStringLiteral("A/W Connected 2"));
  }

  // A Subject made on the stack has no owning shared_ptr to hand to its observers. AddObserver is
  // expected to refuse it with NilObjectException.
  void subjectNotOwnedBySharedPtrIsRefused() {
    Subject onStack;
    WatchLog log;
    QVERIFY_THROWS_EXCEPTION(
        NilObjectException, onStack.AddObserver(std::make_shared<RecordingObserver>(QStringLiteral("A"), log),
                                                QStringLiteral("Connected")));
  }
};

} // namespace

// Runs every slot of the class. The result is nonzero when any slot failed, and main adds it to
// its total.
int RunObserverCoreTest(int argc, char** argv) {
  ObserverCoreTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "ObserverCoreTest.moc"
