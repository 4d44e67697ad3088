// The host window and its page stack, driven for real offscreen.

#include "CancellationScope.h"
#include "Completion.h"
#include "Cooperative.h"
#include "Exceptions.h"
#include "HostToolbar.h"
#include "MainWindowFWS.h"
#include "TestApp.h"
#include "TestPage.h"
#include "Thread.h"
#include "UncaughtExceptions.h"

#include <QFrame>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QScreen>
#include <QStyleHints>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <qpa/qplatformnativeinterface.h>

namespace {

QString Letter(qsizetype i) {
  return QString(QChar(char16_t(u'A' + i)));
}

QList<TestPage*> PushAll(const QString& keeps, QSize size = {300, 200}) {
  QList<TestPage*> pages;
  for (qsizetype i = 0; i < keeps.size(); ++i) {
    auto* page = new TestPage(Letter(i), size, {QStringLiteral("tbr") + Letter(i)});
    page->Show(keeps[i] == u'K');
    pages << page;
  }
  return pages;
}

MainWindowFWS& Host() {
  return MainWindowFWS::Instance();
}

// The offscreen platform's screen, resized as a desktop's is when its
// resolution changes; back at its size once this goes.
class OffscreenScreen {
public:
  OffscreenScreen() : _native(QGuiApplication::platformNativeInterface()) {
    if (!_native) return;
    _set = reinterpret_cast<Set>(_native->nativeResourceForIntegration("setConfiguration"));
    _get = reinterpret_cast<Get>(_native->nativeResourceForIntegration("configuration"));
    if (Available()) _saved = _get(_native);
  }
  ~OffscreenScreen() {
    if (Available()) _set(_saved, _native);
  }
  OffscreenScreen(const OffscreenScreen&) = delete;
  OffscreenScreen& operator=(const OffscreenScreen&) = delete;

  bool Available() const { return _set && _get; }
  bool Resize(QSize size) {
    QJsonObject configuration = _saved;
    QJsonArray screens = configuration.value("screens").toArray();
    if (!Available() || screens.isEmpty()) return false;
    QJsonObject first = screens.first().toObject();
    first.insert("width", size.width());
    first.insert("height", size.height());
    screens.replace(0, first);
    configuration.insert("screens", screens);
    _set(configuration, _native);
    return true;
  }

private:
  using Set = void (*)(const QJsonObject&, QPlatformNativeInterface*);
  using Get = QJsonObject (*)(QPlatformNativeInterface*);
  QPlatformNativeInterface* _native;
  Set _set = nullptr;
  Get _get = nullptr;
  QJsonObject _saved;
};

} // namespace

class PageStackTest : public QObject {
  Q_OBJECT

private:
  QTemporaryDir _home;
  std::unique_ptr<TestApp> _app;

private slots:
  void initTestCase() {
    QVERIFY(_home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(_home.filePath("data")));
  }
  void init() { _app = std::make_unique<TestApp>(); }
  void cleanup() {
    MainWindowFWS::DestroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    _app.reset();
  }

  void freshHostWindowIsEmpty() {
    MainWindowFWS& host = Host();
    QCOMPARE(host.windowTitle(), QStringLiteral("Snapwick"));
    QCOMPARE(host.PageCount(), 0);
    QVERIFY(host.MainToolbar()->isVisible());
    QCOMPARE(host.MainToolbar()->Count(), 0);
    QVERIFY(!host.Separator1()->isVisible());
    QVERIFY(!host.MainToolbar()->isMovable());
    QTRY_COMPARE(host.PageArea()->size(), QSize(156, 158));
    QCOMPARE(&MainWindowFWS::Instance(), &host);
  }

  // The not-kept pages right under a page that closes leave the stack with it
  // and are closed and deleted too: nothing could show them again.
  void closeTakesThePagesNotKept_data() {
    QTest::addColumn<QString>("keeps"); // bottom first; K kept, N not kept
    QTest::addColumn<int>("remaining");
    QTest::newRow("not-kept page goes along") << "KKNK" << 2;
    QTest::newRow("kept page below stops") << "KN" << 1;
    QTest::newRow("not-kept bottom page empties") << "NK" << 0;
    QTest::newRow("single kept page") << "K" << 0;
    QTest::newRow("single not-kept page") << "N" << 0;
    QTest::newRow("two not kept under the top") << "KNNK" << 1;
  }
  void closeTakesThePagesNotKept() {
    QFETCH(QString, keeps);
    QFETCH(int, remaining);
    const QList<TestPage*> pages = PushAll(keeps);
    QPointer<TestPage> top = pages.last();
    QList<QPointer<TestPage>> all(pages.begin(), pages.end());
    top->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(top.isNull());
    QCOMPARE(Host().PageCount(), remaining);
    for (int i = 0; i < keeps.size() - 1; ++i) {
      QVERIFY2(all[i].isNull() == (i >= remaining), qPrintable(Letter(i)));
      if (all[i]) QCOMPARE(all[i]->isVisible(), i == remaining - 1);
    }
    QCOMPARE(_app->Quits, remaining == 0 ? 1 : 0);
    if (remaining > 0) {
      QCOMPARE(Host().TopPage(), pages[remaining - 1]);
      QCOMPARE(Host().MainToolbar()->ItemNames(), QStringList{QStringLiteral("tbr") + Letter(remaining - 1)});
    } else {
      QVERIFY(!Host().isVisible());
    }
  }

  // The window stands centred on the screen's free area at the size of each
  // page, never larger than that area. Where the user moved it, it stays for
  // the next page as long as all of it fits there (frame included), and is
  // centred otherwise. A short first page (the update check's) and a taller
  // one after it (the device list's) leave the window centred, not standing
  // on the short page's top edge.
  void hostWindowStaysOnTheScreen_data() {
    QTest::addColumn<QList<QSize>>("pages"); // pushed in this order, each kept
    QTest::addColumn<int>("movedBefore");    // the page before which the user moves the window; -1: never
    QTest::addColumn<QPoint>("movedTo");     // where the user puts the frame's top-left corner
    QTest::addColumn<QString>("places");     // for each page: C centred, K kept where the user put it
    QTest::newRow("one page") << QList<QSize>{{455, 477}} << -1 << QPoint() << "C";
    QTest::newRow("a short page, then a tall one")
        << QList<QSize>{{356, 98}, {326, 381}} << -1 << QPoint() << "CC";
    QTest::newRow("pages of other sizes")
        << QList<QSize>{{400, 300}, {300, 200}, {420, 320}} << -1 << QPoint() << "CCC";
    QTest::newRow("a page larger than the screen")
        << QList<QSize>{{300, 200}, {1500, 1200}} << -1 << QPoint() << "CC";
    QTest::newRow("moved where the next pages fit")
        << QList<QSize>{{300, 200}, {320, 220}, {300, 200}} << 1 << QPoint(20, 30) << "CKK";
    QTest::newRow("moved where the next page does not fit")
        << QList<QSize>{{300, 200}, {300, 500}} << 1 << QPoint(20, 500) << "CC";
    QTest::newRow("moved to the very corner")
        << QList<QSize>{{300, 200}, {300, 200}} << 1 << QPoint(0, 0) << "CK";
    const QList<std::pair<const char*, QPoint>> partly{
        {"left", {-40, 100}}, {"right", {560, 100}}, {"top", {100, -20}}, {"bottom", {100, 700}}};
    for (const auto& [edge, at] : partly)
      QTest::addRow("moved partly past the %s edge", edge)
          << QList<QSize>{{300, 200}, {300, 200}} << 1 << at << "CC";
    const QList<std::pair<const char*, QPoint>> off{
        {"left", {-900, 100}}, {"right", {1200, 100}}, {"top", {100, -900}}, {"bottom", {100, 1200}}};
    for (const auto& [edge, at] : off)
      QTest::addRow("moved off the %s edge", edge) << QList<QSize>{{300, 200}, {300, 200}} << 1 << at << "CC";
  }
  void hostWindowStaysOnTheScreen() {
    QFETCH(QList<QSize>, pages);
    QFETCH(int, movedBefore);
    QFETCH(QPoint, movedTo);
    QFETCH(QString, places);
    const QRect free = Host().screen()->availableGeometry();
    for (qsizetype i = 0; i < pages.size(); ++i) {
      const QString name = Letter(i);
      if (i == movedBefore) {
        Host().move(movedTo);
        QTRY_COMPARE(Host().frameGeometry().topLeft(), movedTo);
      }
      (new TestPage(name, pages[i], {"tbr" + name}))->Show(true);
      const QRect frame = Host().frameGeometry();
      const QString where = QStringLiteral("page %1: frame %2,%3 %4x%5 on a free area of %6x%7")
                                .arg(name)
                                .arg(frame.x())
                                .arg(frame.y())
                                .arg(frame.width())
                                .arg(frame.height())
                                .arg(free.width())
                                .arg(free.height());
      QVERIFY2(free.contains(frame), qPrintable(where));
      if (places[i] == u'K')
        QVERIFY2(frame.topLeft() == movedTo, qPrintable(where));
      else if (frame.width() < free.width() && frame.height() < free.height())
        QVERIFY2((frame.center() - free.center()).manhattanLength() <= 2, qPrintable(where));
      if (pages[i].width() > free.width() || pages[i].height() > free.height())
        QCOMPARE(frame.size(), free.size());
      else
        QCOMPARE(Host().PageArea()->size().expandedTo(pages[i]), Host().PageArea()->size());
    }
  }

  // A screen whose free area shrinks (a lower resolution, a panel added)
  // leaves the window where the user put it while all of it still fits
  // there, and centres it on what is left otherwise.
  void hostWindowFollowsAShrinkingScreen_data() {
    QTest::addColumn<QPoint>("movedTo");
    QTest::addColumn<bool>("kept");
    QTest::newRow("still fits where it stands") << QPoint(20, 20) << true;
    QTest::newRow("its bottom right beyond the smaller screen") << QPoint(900, 300) << false;
    QTest::newRow("its bottom beyond the smaller screen") << QPoint(20, 300) << false;
  }
  void hostWindowFollowsAShrinkingScreen() {
    QFETCH(QPoint, movedTo);
    QFETCH(bool, kept);
    OffscreenScreen screen;
    if (!screen.Available()) QSKIP("the platform cannot change its screen's size");
    QVERIFY(screen.Resize({1366, 768}));
    QTRY_COMPARE(Host().screen()->availableGeometry().size(), QSize(1366, 768));
    (new TestPage("A", {326, 381}, {"tbrA"}))->Show(true);
    Host().move(movedTo);
    QTRY_COMPARE(Host().frameGeometry().topLeft(), movedTo);
    QVERIFY(QRect(0, 0, 1366, 768).contains(Host().frameGeometry()));
    QVERIFY(screen.Resize({1024, 600}));
    const QRect free(0, 0, 1024, 600);
    QTRY_COMPARE(Host().screen()->availableGeometry(), free);
    if (kept) {
      QTRY_COMPARE(Host().frameGeometry().topLeft(), movedTo);
    } else {
      QTRY_VERIFY((Host().frameGeometry().center() - free.center()).manhattanLength() <= 2);
    }
    QVERIFY(free.contains(Host().frameGeometry()));
  }

  void popOnEmptyStackDoesNothing() {
    Host().Pop();
    QCOMPARE(_app->Quits, 0);
    QVERIFY(Host().isVisible());
  }

  void toolbarShowsExactlyTheTopPageItems() {
    auto* a = new TestPage("A", {400, 300}, {"tbrBack", "-", "tbrNext"});
    auto* b = new TestPage("B", {356, 98});
    auto* c = new TestPage("C", {400, 300}, {"tbrStop", "tbrShow"});
    a->Show(true);
    QCOMPARE(Host().MainToolbar()->ItemNames(), (QStringList{"tbrBack", "flexible", "tbrNext"}));
    QVERIFY(Host().MainToolbar()->isVisible());
    QVERIFY(Host().Separator1()->isVisible());
    b->Show(true);
    QVERIFY(!Host().MainToolbar()->isVisible());
    QVERIFY(!Host().Separator1()->isVisible());
    c->Show(true);
    QVERIFY(Host().MainToolbar()->isVisible());
    QCOMPARE(Host().MainToolbar()->ItemNames(), (QStringList{"tbrStop", "tbrShow"}));
    QCOMPARE(Host().MainToolbar()->actions().size(), 2);
    Host().Pop();
    QVERIFY(!Host().MainToolbar()->isVisible());
    Host().Pop();
    QCOMPARE(Host().MainToolbar()->ItemNames(), (QStringList{"tbrBack", "flexible", "tbrNext"}));
    QCOMPARE(Host().MainToolbar()->actions().size(), 3);
    QCOMPARE(a->ToolbarRequests, 2); // at its push and when uncovered
  }

  void titleAndSizeFollowThePages() {
    auto* a = new TestPage("A", {400, 300}, {"tbrNext"});
    a->SetTitle("Page A");
    auto* b = new TestPage("B", {356, 98});
    const QString programName = Host().windowTitle();
    QCOMPARE(programName, QStringLiteral("Snapwick"));

    a->Show(true);
    QCOMPARE(Host().windowTitle(), programName); // a push leaves the title
    QTRY_COMPARE(Host().PageArea()->size(), QSize(400, 300));
    QCOMPARE(a->geometry(), QRect(0, 0, 400, 300));
    QCOMPARE(Host().minimumSize(), Host().size());

    b->Show(true);
    QTRY_COMPARE(Host().PageArea()->size(), QSize(356, 98));
    QVERIFY(!a->isVisible());
    QCOMPARE(Host().minimumSize(), Host().size());

    b->Close();
    QCOMPARE(Host().windowTitle(), QStringLiteral("Page A"));
    QTRY_COMPARE(Host().PageArea()->size(), QSize(400, 300));
    QVERIFY(a->isVisible());
  }

  void pageWithoutTitleShowsTheProgramName() {
    auto* a = new TestPage("A", {300, 200});
    auto* b = new TestPage("B", {300, 200});
    a->Show(true);
    b->Show(true);
    Host().setWindowTitle("something else");
    b->Close();
    QCOMPARE(Host().windowTitle(), QStringLiteral("Snapwick"));
  }

  void pageThatDoesNotResizeOnlyGrowsTheHost() {
    auto* a = new TestPage("A", {400, 300});
    a->Show(true);
    QTRY_COMPARE(Host().PageArea()->size(), QSize(400, 300));
    const QSize minimum = Host().minimumSize();
    auto* small = new TestPage("small", {200, 350});
    small->ResizeAutomatically = false;
    small->Show(true);
    QTRY_COMPARE(Host().PageArea()->size(), QSize(400, 350));
    QCOMPARE(Host().minimumSize(), minimum);
    QCOMPARE(small->size(), QSize(200, 350));
  }

  // Once the user has resized, maximised or made the window full screen, page
  // changes keep that: every page fills the window, whatever its own size.
  void userChosenSizeOutlastsPageChanges_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("resized") << "resized";
    QTest::newRow("maximised") << "maximised";
    QTest::newRow("full screen") << "full screen";
  }
  void userChosenSizeOutlastsPageChanges() {
    QFETCH(QString, how);
    auto* a = new TestPage("A", {400, 300});
    a->Show(true);
    QWidget* area = Host().PageArea();
    QTRY_COMPARE(area->size(), QSize(400, 300));
    if (how == "resized")
      Host().resize(Host().size() + QSize(60, 40)); // as the user drags the corner
    else if (how == "maximised")
      Host().showMaximized();
    else
      Host().showFullScreen();
    QTRY_VERIFY(area->width() >= 460 && area->height() >= 340);
    const QSize chosen = Host().size();
    const Qt::WindowStates state = Host().windowState();
    QTRY_COMPARE(a->geometry(), area->rect());

    auto* b = new TestPage("B", {356, 98});
    b->Show(true);
    auto* c = new TestPage("C", {420, 200});
    c->Show(true);
    for (int step = 0; step < 3; ++step) {
      HelperWindowFWS* top = Host().TopPage();
      QCOMPARE(Host().windowState(), state);
      QCOMPARE(Host().size(), chosen);
      QTRY_COMPARE(top->geometry(), area->rect());
      QVERIFY(top->isVisible());
      if (step < 2) Host().Pop();
    }
    QCOMPARE(Host().TopPage(), a);
    QCOMPARE(_app->Quits, 0);
  }

  // A page that needs more room than the user's size gives grows the window
  // there and only there, and the window stays at its new size after it.
  void userSizedWindowGrowsOnlyForAPageThatNeedsMore() {
    auto* a = new TestPage("A", {400, 300});
    a->Show(true);
    QWidget* area = Host().PageArea();
    QTRY_COMPARE(area->size(), QSize(400, 300));
    Host().resize(Host().size() + QSize(60, 40));
    QTRY_COMPARE(area->size(), QSize(460, 340));

    auto* wide = new TestPage("wide", {520, 120});
    wide->Show(true);
    QTRY_COMPARE(area->size(), QSize(520, 340));
    QCOMPARE(wide->geometry(), area->rect());
    QCOMPARE(Host().minimumSize().width(), Host().width()); // no narrower than the page
    wide->Close();
    QTRY_COMPARE(a->geometry(), area->rect());
    QCOMPARE(area->size(), QSize(520, 340));
  }

  // Restored from maximised to the size the pages gave it, the window follows
  // the pages' sizes again.
  void restoredWindowTakesThePagesSizesAgain() {
    auto* a = new TestPage("A", {400, 300});
    a->Show(true);
    QWidget* area = Host().PageArea();
    QTRY_COMPARE(area->size(), QSize(400, 300));
    Host().showMaximized();
    QTRY_VERIFY(area->width() > 400);
    auto* b = new TestPage("B", {356, 98});
    b->Show(true);
    QTRY_COMPARE(b->geometry(), area->rect());
    Host().showNormal();
    QTRY_COMPARE(area->size(), QSize(400, 300));
    QTRY_COMPARE(b->geometry(), area->rect());
    auto* c = new TestPage("C", {300, 200});
    c->Show(true);
    QTRY_COMPARE(area->size(), QSize(300, 200));
    QCOMPARE(c->geometry(), QRect(0, 0, 300, 200));
  }

  // A page taken off the stack is gone: the clicks are counted here.
  void clickReachesOnlyTheTopPage() {
    auto* a = new TestPage("A", {400, 300}, {"tbrNext"});
    auto* b = new TestPage("B", {400, 300}, {"tbrBack", "-", "tbrNext"});
    int aClicks = 0, bClicks = 0;
    a->OnClick = [&] { ++aClicks; };
    b->OnClick = [&] { ++bClicks; };
    a->Show(true);
    b->Show(true);
    ToolItem* next = Host().MainToolbar()->Item(2);
    QVERIFY(next);
    auto* button = qobject_cast<QToolButton*>(Host().MainToolbar()->WidgetOf(next));
    QVERIFY(button);
    QVERIFY(WaitForToolbarClicks());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(b->Clicks, QStringList{"tbrNext"});
    QCOMPARE(b->ClickToolbar, Host().MainToolbar());
    QCOMPARE(aClicks, 0);

    Host().Pop();
    QVERIFY(WaitForToolbarClicks());
    Host().MainToolbar()->Item(0)->trigger();
    QCOMPARE(a->Clicks, QStringList{"tbrNext"});
    QCOMPARE(bClicks, 1);

    Host().Pop(); // the stack is empty now; the toolbar still holds A's item
    QCOMPARE(Host().PageCount(), 0);
    Host().MainToolbar()->Item(0)->trigger();
    QCOMPARE(aClicks, 1);
  }

  // The second click of a double click lands on whatever the toolbar shows
  // next: within the double-click interval after its items changed, it is
  // ignored. A long interval here, so a slow machine cannot outlast it.
  void clickRightAfterTheToolbarChangedIsIgnored() {
    QStyleHints* hints = QGuiApplication::styleHints();
    const int interval = hints->mouseDoubleClickInterval();
    hints->setMouseDoubleClickInterval(60000);
    auto* a = new TestPage("A", {400, 300}, {"tbrBack", "-", "tbrNext"});
    a->Show(true);
    auto* button = qobject_cast<QToolButton*>(Host().MainToolbar()->WidgetOf(Host().MainToolbar()->Item(2)));
    QVERIFY(button);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::mouseDClick(button, Qt::LeftButton);
    QVERIFY(a->Clicks.isEmpty());
    QVERIFY(Host().ToolbarGuardRemaining() > 0);
    hints->setMouseDoubleClickInterval(interval);
    QVERIFY(WaitForToolbarClicks());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(a->Clicks, QStringList{"tbrNext"});
  }

  void coveredPageKeepsItsTimerAndState() {
    auto* a = new TestPage("A", {300, 200});
    a->Show(true);
    a->Ticker.SetPeriod(1);
    a->Ticker.SetMode(Timer::ModeMultiple);
    auto* b = new TestPage("B", {300, 200});
    b->Show(true);
    QVERIFY(!a->isVisible());
    const int before = a->Ticks;
    QTRY_VERIFY(a->Ticks >= before + 3);
    QCOMPARE(a->Opens, 1);
    b->Close();
    QCOMPARE(a->Opens, 1); // uncovered, not made again
  }

  void pushingNothingRaisesAndChangesNothing() {
    auto* a = new TestPage("A", {300, 200}, {"tbrNext"});
    a->Show(true);
    QVERIFY_THROWS_EXCEPTION(NilObjectException, Host().Push(nullptr, true));
    QCOMPARE(Host().PageCount(), 1);
    QCOMPARE(Host().MainToolbar()->ItemNames(), QStringList{"tbrNext"});
  }

  void noSecondStackOperationInsideOne() {
    auto* a = new TestPage("A", {300, 200});
    a->Show(true);
    auto* sneaky = new TestPage("sneaky", {300, 200});
    auto* other = new TestPage("other", {300, 200});
    sneaky->OnToolbar = [other] { other->Show(true); };
    QVERIFY_THROWS_EXCEPTION(RuntimeException, sneaky->Show(true));
    QCOMPARE(Host().PageCount(), 1);
    QCOMPARE(Host().TopPage(), a);
    delete sneaky;
    delete other;
  }

  void pageCanBePushedFromAThread() {
    auto* a = new TestPage("A", {300, 200});
    a->Show(true);
    TestPage* loaded = nullptr;
    Thread loader([&] {
      platform::YieldToNextFiber();
      loaded = new TestPage("loaded", {356, 98}, {"tbrNext"});
      loaded->Show(true);
    });
    loader.Run();
    QVERIFY(platform::WaitUntil([&] { return !loader.IsRunning(); }, 5000, 1));
    QCOMPARE(Host().TopPage(), loaded);
    QCOMPARE(loaded->Opens, 1);
  }

  // A page closed while a thread works inside it (its own thread, or another
  // page's thread running its code, as the device list runs the summary's)
  // stays until that thread has left: the thread ends quietly at the switch
  // point it was parked at, and the page's timer stops at once. So does a
  // page not kept that leaves the stack with the page above it.
  void closedPageOutlivesTheThreadInside_data() {
    QTest::addColumn<bool>("ownThread");
    QTest::addColumn<bool>("takenAlong");
    QTest::newRow("the page's own thread") << true << false;
    QTest::newRow("another page's thread in the page's code") << false << false;
    QTest::newRow("taken along by the page above") << true << true;
  }
  void closedPageOutlivesTheThreadInside() {
    QFETCH(bool, ownThread);
    QFETCH(bool, takenAlong);
    QStringList uncaught;
    platform::SetUncaughtExceptionHandler([&](std::exception_ptr) { uncaught << "report"; });
    auto* a = new TestPage("A", {300, 200});
    a->Show(true);
    QPointer<TestPage> b = new TestPage("B", {300, 200});
    b->Show(!takenAlong);
    b->Ticker.SetPeriod(1);
    b->Ticker.SetMode(Timer::ModeMultiple);
    bool after = false;
    platform::Completion never;
    auto work = [&] {
      never.Wait(100000);
      after = true;
    };
    b->Worker.OnRun = work;
    TestPage* page = b;
    Thread other([&] {
      platform::CancellationScope inside(page->Life());
      work();
    });
    (ownThread ? b->Worker : other).Run();
    QVERIFY(platform::WaitUntil([&] { return b->Life().Inside() == 1 && b->Ticks > 0; }, 5000, 1));
    if (takenAlong) {
      auto* c = new TestPage("C", {300, 200});
      c->Show(true);
      c->Close();
    } else {
      b->Close();
    }
    QVERIFY(b->IsClosing());
    QCOMPARE(b->Ticker.Mode(), int(Timer::ModeOff));
    QCOMPARE(Host().TopPage(), a);
    QCOMPARE(Host().PageCount(), 1);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(b); // the thread has not left yet
    // The page goes once the thread has left it (and with it goes its own thread).
    QVERIFY(platform::WaitUntil([&] { return b.isNull(); }, 5000, 1));
    QVERIFY(!other.IsRunning());
    QVERIFY(!after);
    QVERIFY(uncaught.isEmpty());
    platform::SetUncaughtExceptionHandler({});
  }

  // A click that closes its page: the page goes once the click is handled.
  void clickThatClosesItsPage() {
    auto* a = new TestPage("A", {300, 200});
    a->Show(true);
    QPointer<TestPage> b = new TestPage("B", {300, 200}, {"tbrBack"});
    b->Show(true);
    bool aliveAfterClose = false;
    b->OnClick = [&] {
      b->Close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      aliveAfterClose = !b.isNull();
    };
    QVERIFY(ClickToolbar("tbrBack"));
    QVERIFY(aliveAfterClose);
    QTRY_VERIFY(b.isNull());
    QCOMPARE(Host().TopPage(), a);
  }

  // A key that closes its page: the toolbar item that took the key stays
  // until the key has been handled, the page until the click has.
  void keyThatClosesItsPage() {
    auto* a = new TestPage("A", {300, 200}, {"tbrA"});
    a->Show(true);
    QPointer<TestPage> b = new TestPage("B", {300, 200}, {"tbrBack"});
    b->Show(true);
    QPointer<ToolItem> back = Host().MainToolbar()->Item(0);
    back->SetKeys({QKeySequence(Qt::Key_Escape)});
    b->OnClick = [&] { b->Close(); };
    Host().activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&Host()));
    QTest::keyClick(&Host(), Qt::Key_Escape);
    QCOMPARE(Host().TopPage(), a);
    QVERIFY(back);
    QTRY_VERIFY(back.isNull());
    QTRY_VERIFY(b.isNull());
    QCOMPARE(Host().MainToolbar()->ItemNames(), QStringList{"tbrA"});
  }

  // Close takes only its own page off the stack: a covered page goes alone, a
  // second Close changes nothing.
  void closeTakesOnlyItsOwnPage_data() {
    QTest::addColumn<QString>("keeps");
    QTest::addColumn<int>("closed"); // index of the page closed
    QTest::addColumn<int>("closes");
    QTest::addColumn<QStringList>("remaining");
    QTest::newRow("covered page") << "KNK" << 1 << 1 << QStringList{"A", "C"};
    QTest::newRow("bottom page") << "KKK" << 0 << 1 << QStringList{"B", "C"};
    QTest::newRow("top page closed twice") << "KKK" << 2 << 2 << QStringList{"A", "B"};
    QTest::newRow("covered page closed twice") << "KKK" << 1 << 2 << QStringList{"A", "C"};
  }
  void closeTakesOnlyItsOwnPage() {
    QFETCH(QString, keeps);
    QFETCH(int, closed);
    QFETCH(int, closes);
    QFETCH(QStringList, remaining);
    const QList<TestPage*> pages = PushAll(keeps);
    QPointer<TestPage> gone = pages[closed];
    for (int i = 0; i < closes; ++i)
      gone->Close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(gone.isNull());
    QStringList names;
    for (int i = 0; i < Host().PageCount(); ++i)
      names << Host().Page(i)->objectName();
    QCOMPARE(names, remaining);
    QCOMPARE(Host().TopPage()->objectName(), remaining.last());
    QCOMPARE(Host().MainToolbar()->ItemNames(), QStringList{"tbr" + remaining.last()});
    QCOMPARE(_app->Quits, 0);
  }

  void closingTheHostWindowQuits() {
    auto* a = new TestPage("A", {300, 200});
    a->Show(true);
    Host().close();
    QCOMPARE(_app->Quits, 1);
  }

  void redrawDuringLiveResize_data() {
    QTest::addColumn<QSize>("from");
    QTest::addColumn<QSize>("to");
    QTest::addColumn<bool>("redraw");
    QTest::newRow("3 and 3") << QSize(400, 300) << QSize(403, 303) << true;
    QTest::newRow("2 and 3") << QSize(400, 300) << QSize(402, 303) << false;
    QTest::newRow("10 and -10") << QSize(400, 300) << QSize(410, 290) << false;
    QTest::newRow("shrinking 6") << QSize(400, 300) << QSize(397, 297) << true;
  }
  void redrawDuringLiveResize() {
    QFETCH(QSize, from);
    QFETCH(QSize, to);
    QFETCH(bool, redraw);
    QVERIFY(!Host().RedrawDue(from.width(), from.height())); // the first event only records
    QCOMPARE(Host().RedrawDue(to.width(), to.height()), redraw);
    if (redraw) QVERIFY(!Host().RedrawDue(to.width(), to.height()));
  }

  void toolbarButtonsSitUnclippedAroundTheSpace() {
    auto* page = new TestPage("demo", {500, 300}, {"tbrBack", "-", "tbrNext"});
    page->Show(true);
    QTRY_COMPARE(Host().PageArea()->size(), QSize(500, 300));
    MainWindowFWSToolbar* bar = Host().MainToolbar();
    QTRY_VERIFY(bar->WidgetOf(bar->Item(2)) && bar->WidgetOf(bar->Item(2))->isVisible());
    const QRect left = bar->WidgetOf(bar->Item(0))->geometry();
    const QRect space = bar->WidgetOf(bar->Item(1))->geometry();
    const QRect right = bar->WidgetOf(bar->Item(2))->geometry();
    QVERIFY(bar->rect().contains(left) && bar->rect().contains(right));
    QVERIFY(left.right() < space.left() && space.right() < right.left());
    QVERIFY2(space.width() > bar->width() / 2, "the flexible space takes the room between the buttons");
    QVERIFY(right.right() >= bar->width() - 12);
    for (const QRect& button : {left, right})
      QVERIFY(button.width() >= button.height() / 2);
  }
};

QTEST_MAIN(PageStackTest)
#include "tst_pagestack.moc"
