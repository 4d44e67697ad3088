// The notification centre: subscriptions, removals, and posts that change the
// subscriptions while they run.
#include "NotificationCenter.h"
#include "NotificationManager.h"

#include <Exceptions.h>
#include <QtTest>
#include <functional>

namespace {

// Exercises NotificationCenter, which keeps ordered subscriptions of a receiver to a message name.
// On Post it calls each receiver subscribed to that exact name, passing the name and a data value.
// Recorder appends every call to a log owned by the test object and can run a hook, which lets a
// receiver change the subscriptions or throw while a post is running. init clears the log before
// each test function, and NotificationManager supplies one shared centre with a static Post that
// reaches it.
struct Delivery {
  QString Receiver;
  QString Message;
  QVariant Data;
};

class Recorder : public NotificationReceiver {
public:
  Recorder(QString tag, QList<Delivery>& log) : Tag(std::move(tag)), _log(log) {}
  void ReceiveNotification(const QString& message, const QVariant& data) override {
    _log.append({Tag, message, data});
    if (OnReceive) OnReceive();
  }
  QString Tag;
  std::function<void()> OnReceive;

private:
  QList<Delivery>& _log;
};

QStringList Receivers(const QList<Delivery>& log) {
  QStringList tags;
  for (const Delivery& d : log)
    tags << d.Receiver;
  return tags;
}

} // namespace

class NotificationsTest : public QObject {
  Q_OBJECT
private slots:
  void init() { _log.clear(); }
  void deliveryOrder();
  void data_data();
  void data();
  void removals();
  void equalReceiversAreTwo();
  void changesDuringAPost_data();
  void changesDuringAPost();
  void failures();
  void sharedCentre();

private:
  std::shared_ptr<Recorder> Make(const QString& tag) { return std::make_shared<Recorder>(tag, _log); }
  QList<Delivery> _log;
};

void NotificationsTest::deliveryOrder() {
  NotificationCenter centre;
  centre.Post("update status", "nobody listens");
  QVERIFY(_log.isEmpty());
  const auto a = Make("A");
  const auto b = Make("B");
  centre.AddReceiver(a, "update status");
  centre.AddReceiver(b, "update status");
  centre.AddReceiver(b, "other");
  centre.AddReceiver(a, "update status");
  // A is subscribed twice to this name, so it is called twice, each time at its own place; B's
  // "other" subscription takes no part.
  centre.Post("update status", "Comparing x and y");
  // Once per subscription, each in its own place.
  QCOMPARE(Receivers(_log), (QStringList{"A", "B", "A"}));
  QCOMPARE(_log.first().Message, QStringLiteral("update status"));
  // Names are compared exactly.
  _log.clear();
  centre.Post("Update Status", {});
  QVERIFY(_log.isEmpty());
}

void NotificationsTest::data_data() {
  QTest::addColumn<QVariant>("value");
  QTest::newRow("text") << QVariant(QStringLiteral("Comparing a and b"));
  QTest::newRow("number") << QVariant(42);
  QTest::newRow("none") << QVariant();
}

void NotificationsTest::data() {
  QFETCH(QVariant, value);
  NotificationCenter centre;
  centre.AddReceiver(Make("A"), "m");
  centre.AddReceiver(Make("B"), "m");
  centre.Post("m", value);
  QCOMPARE(_log.size(), 2);
  for (const Delivery& d : _log) {
    // An invalid QVariant arrives still invalid, not as a default value.
    QCOMPARE(d.Data.isValid(), value.isValid());
    QCOMPARE(d.Data, value);
  }
}

void NotificationsTest::removals() {
  NotificationCenter centre;
  const auto a = Make("A");
  const auto b = Make("B");
  centre.AddReceiver(a, "one");
  centre.AddReceiver(a, "two");
  centre.AddReceiver(a, "one");
  centre.AddReceiver(b, "one");
  // Removal by name drops every subscription of that receiver to the name, here both "one"
  // entries; a name never subscribed is ignored.
  centre.RemoveMessageFromReceiver(a.get(), "one");
  centre.RemoveMessageFromReceiver(a.get(), "never subscribed");
  centre.Post("one", {});
  centre.Post("two", {});
  QCOMPARE(Receivers(_log), (QStringList{"B", "A"}));
  _log.clear();
  centre.RemoveReceiver(a.get());
  centre.RemoveReceiver(a.get());
  centre.Post("one", {});
  centre.Post("two", {});
  QCOMPARE(Receivers(_log), QStringList{"B"});
}

void NotificationsTest::equalReceiversAreTwo() {
  NotificationCenter centre;
  const auto first = Make("same");
  const auto second = Make("same");
  centre.AddReceiver(first, "m");
  centre.AddReceiver(second, "m");
  // Receivers are told apart by address, not by tag, so removing first leaves second subscribed.
  centre.RemoveReceiver(first.get());
  centre.Post("m", {});
  QCOMPARE(_log.size(), 1);
  // A subscription keeps its receiver alive after everyone else dropped it.
  std::weak_ptr<Recorder> held = second;
  // The pointer from Make is a temporary here, so the delivery to "kept" shows that the centre
  // holds its own shared reference.
  centre.AddReceiver(Make("kept"), "m");
  _log.clear();
  centre.Post("m", {});
  QCOMPARE(Receivers(_log), (QStringList{"same", "kept"}));
  QVERIFY(!held.expired());
}

void NotificationsTest::changesDuringAPost_data() {
  QTest::addColumn<QString>("change");
  QTest::addColumn<QStringList>("delivered");
  // B changes the subscriptions when it is called; A, B, C, D subscribed in that order.
  QTest::newRow("B subscribes E") << "add" << QStringList{"A", "B", "C", "D", "E"};
  QTest::newRow("B removes itself: C is skipped") << "remove self" << QStringList{"A", "B", "D"};
  QTest::newRow("B removes A: C is skipped") << "remove earlier" << QStringList{"A", "B", "D"};
  QTest::newRow("B removes D") << "remove later" << QStringList{"A", "B", "C"};
}

void NotificationsTest::changesDuringAPost() {
  QFETCH(QString, change);
  QFETCH(QStringList, delivered);
  NotificationCenter centre;
  const auto a = Make("A");
  const auto b = Make("B");
  const auto c = Make("C");
  const auto d = Make("D");
  for (const auto& r : {a, b, c, d})
    centre.AddReceiver(r, "m");
  auto e = Make("E");
  // RemoveReceiver takes a raw pointer, so B's address is captured directly; the rest is captured
  // by reference and outlives the post.
  b->OnReceive = [&, raw = b.get()] {
    if (change == "add") centre.AddReceiver(e, "m");
    if (change == "remove self") centre.RemoveReceiver(raw);
    if (change == "remove earlier") centre.RemoveReceiver(a.get());
    if (change == "remove later") centre.RemoveReceiver(d.get());
  };
  centre.Post("m", {});
  QCOMPARE(Receivers(_log), delivered);
}

void NotificationsTest::failures() {
  NotificationCenter centre;
  const auto a = Make("A");
  const auto c = Make("C");
  centre.AddReceiver(a, "m");
  // A null receiver is accepted when subscribing and fails only when a post reaches it, after A
  // and before C.
  centre.AddReceiver(nullptr, "m");
  centre.AddReceiver(c, "m");
  // An entry without a receiver harms only posts of its name.
  centre.Post("other", {});
  QVERIFY_THROWS_EXCEPTION(NilObjectException, centre.Post("m", {}));
  QCOMPARE(Receivers(_log), QStringList{"A"});

  NotificationCenter throwing;
  const auto thrower = Make("T");
  thrower->OnReceive = [] { throw IOException(QStringLiteral("receiver failed")); };
  throwing.AddReceiver(thrower, "m");
  throwing.AddReceiver(c, "m");
  _log.clear();
  // The receiver's exception leaves Post and ends the delivery, so C is never called.
  QVERIFY_THROWS_EXCEPTION(IOException, throwing.Post("m", {}));
  QCOMPARE(Receivers(_log), QStringList{"T"});
}

void NotificationsTest::sharedCentre() {
  const auto centre = NotificationManager::MyNoti();
  QVERIFY(centre);
  QCOMPARE(NotificationManager::MyNoti(), centre);
  const auto a = Make("A");
  centre->AddReceiver(a, "update status");
  NotificationManager::Post("update status", "Comparing a and b");
  NotificationCenter independent;
  independent.Post("update status", "nobody");
  QCOMPARE(Receivers(_log), QStringList{"A"});
  QCOMPARE(_log.first().Data.toString(), QStringLiteral("Comparing a and b"));
  // The shared centre outlives this test, so the subscription is removed to keep later posts from
  // reaching A.
  centre->RemoveReceiver(a.get());
}

QTEST_GUILESS_MAIN(NotificationsTest)
#include "tst_notifications.moc"
