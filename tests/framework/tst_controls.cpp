// The flicker-free label, the fixed-height button and the animated toolbar items.

#include "AnimatedToolbar.h"
#include "Cooperative.h"
#include "Exceptions.h"
#include "PushButtonCrossPlatform.h"
#include "StaticTextFlickerFree.h"
#include "Thread.h"
#include "ToolItem.h"

#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QWindow>

namespace {

// Frames of different colours, 20 steps apart per frame; the tests compare frames by pointer, so
// what counts is that each one is a separate object.
AnimatedToolbar::Frames MakeFrames(int count) {
  AnimatedToolbar::Frames frames;
  for (int i = 0; i < count; ++i) {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(qRgb(i * 20, 255 - i * 20, 7));
    frames << std::make_shared<Picture>(image);
  }
  return frames;
}

// Each call makes a new blank picture, so two resting icons can be told apart by pointer.
std::shared_ptr<Picture> RestIcon() {
  return std::make_shared<Picture>(8, 8);
}

// Columns from `fromX` on that hold anything but the background colour.
bool HasInkFrom(const QImage& image, int fromX, QRgb background, int fromY = 0) {
  // Scans rows from fromY and columns from fromX, returning at the first pixel that differs from
  // the background.
  for (int y = fromY; y < image.height(); ++y)
    for (int x = fromX; x < image.width(); ++x)
      if (image.pixel(x, y) != background) return true;
  return false;
}

// A white, auto-filled background means any non-white pixel in a render or grab belongs to the
// label.
class LabelWindow : public QWidget {
public:
  LabelWindow() {
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::white);
    setPalette(p);
    setAutoFillBackground(true);
    resize(430, 100);
    Label = new StaticTextFlickerFree(this);
    Label->move(10, 10);
  }
  StaticTextFlickerFree* Label;
};

// Long enough to reach past x = 200 on one line and to wrap in a label 120 pixels wide, as the
// tests below check.
const QString kLong = QStringLiteral("Copying photo 1234 of 5678 from album Summer Holidays WWWWWWWW");

} // namespace

class ControlsTest : public QObject {
  Q_OBJECT

private slots:
  // The same image is rendered into twice without clearing, so any ink past x = 80 after the
  // second render can only be old text the label did not paint over.
  void labelReplacedByShorterTextLeavesNoRemnant() {
    LabelWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.Label->SetText(kLong);
    QImage screen(window.Label->size(), QImage::Format_RGB32);
    window.Label->render(&screen);
    QVERIFY(HasInkFrom(screen, 200, qRgb(255, 255, 255)));

    // Painting the short text over the long one, the way the backing store
    // repaints an opaque control without drawing what lies behind it first.
    window.Label->SetText(QStringLiteral("Done"));
    // Empty RenderFlags drops DrawWindowBackground, so the label's own painting alone has to cover
    // the old pixels.
    window.Label->render(&screen, {}, {}, QWidget::RenderFlags());
    QVERIFY2(!HasInkFrom(screen, 80, qRgb(255, 255, 255)), "pixels of the old text are left");
    QVERIFY(HasInkFrom(screen, 0, qRgb(255, 255, 255)));

    // And what really reaches the window.
    QTRY_VERIFY(!HasInkFrom(window.windowHandle()
                                ->screen()
                                ->grabWindow(window.winId())
                                .toImage()
                                .copy(QRect(window.Label->pos() + QPoint(80, 0), QSize(320, 20)))
                                .convertToFormat(QImage::Format_RGB32),
                            0, qRgb(255, 255, 255)));
  }

  void labelTextAndWrapping() {
    LabelWindow window;
    window.Label->resize(120, 60);
    window.show();
    QImage image(window.Label->size(), QImage::Format_RGB32);

    // Empty text must leave the whole label white.
    window.Label->SetText(QString());
    window.Label->render(&image);
    QVERIFY(!HasInkFrom(image, 0, qRgb(255, 255, 255)));

    window.Label->SetText(kLong);
    QCOMPARE(window.Label->Text(), kLong);
    window.Label->render(&image);
    // Starting at row 20 looks only below the first line, so ink there shows the text wrapped.
    QVERIFY2(HasInkFrom(image, 0, qRgb(255, 255, 255), 20), "a long text goes on below the first line");
    QVERIFY(!window.Label->IsDoubleBuffered());
  }

  void labelTextSetFromAThread() {
    LabelWindow window;
    window.show();
    // The worker yields after each text. WaitUntil keeps waiting, up to its limit, until the
    // worker has finished.
    Thread worker([&] {
      for (int i = 0; i < 50; ++i) {
        window.Label->SetText(QStringLiteral("Photo %1").arg(i));
        platform::YieldToNextFiber();
      }
    });
    worker.Run();
    QVERIFY(platform::WaitUntil([&] { return !worker.IsRunning(); }, 5000, 1));
    // The last of the 50 texts, i = 49, is the one that stays.
    QCOMPARE(window.Label->Text(), QStringLiteral("Photo 49"));
  }

  // Rows give the button's top and height and the top it has after the window first opens. The
  // height becomes 20 and the bottom stays put: 443+26 = 469 = 449+20, 494+22 = 516 = 496+20, and
  // a height of 18 gives 100+18−20 = 98.
  void buttonTakesTwentyPixelsKeepingItsBottom_data() {
    QTest::addColumn<int>("top");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("openedTop");
    QTest::newRow("agreement page") << 443 << 26 << 449;
    QTest::newRow("log window") << 494 << 22 << 496;
    QTest::newRow("already 20") << 100 << 20 << 100;
    QTest::newRow("smaller grows upwards") << 100 << 18 << 98;
  }
  void buttonTakesTwentyPixelsKeepingItsBottom() {
    QFETCH(int, top);
    QFETCH(int, height);
    QFETCH(int, openedTop);
    QWidget window;
    window.resize(600, 560);
    auto* button = new PushButtonCrossPlatform(QStringLiteral("Agree"), &window);
    button->setGeometry(20, top, 90, height);
    window.show();
    QCOMPARE(button->geometry(), QRect(20, openedTop, 90, 20));
    // Hiding and showing again must not move it a second time.
    window.hide();
    window.show();
    QCOMPARE(button->geometry(), QRect(20, openedTop, 90, 20)); // only the first opening moves it
  }

  void animationStartsAtFrameZeroAndTurns() {
    ToolItem item(QStringLiteral("tbrNext"));
    item.SetCaption(QStringLiteral("Next"));
    item.SetHelpTag(QStringLiteral("Load the device"));
    const auto frames = MakeFrames(12);
    AnimatedToolbar::AddAnimation(&item, frames, RestIcon());
    // AddAnimation only stores the frames and the resting icon; the item's icon stays null until a
    // start.
    QVERIFY(!item.Icon()); // registering touches nothing

    AnimatedToolbar::StartAnimation(&item, QStringLiteral("Loading"), QString());
    QCOMPARE(item.Icon(), frames[0]);
    QCOMPARE(item.Caption(), QStringLiteral("Loading"));
    QCOMPARE(item.HelpTag(), QStringLiteral("Load the device"));

    AnimatedToolbarTimer* timer = AnimatedToolbar::TimerOf(&item);
    QVERIFY(timer);
    // The timer is first seen ticking for real, then turned off so frames can be stepped one call
    // at a time without real ticks in between.
    QTRY_VERIFY(timer->FrameCounter() >= 1); // the first tick comes on the next loop pass
    QCOMPARE(timer->Period(), AnimatedToolbarTimer::FramePeriod);
    timer->SetMode(Timer::ModeOff); // step by hand from here
    // Each tick shows the frame numbered by the ticks before it, so after done ticks the next one
    // shows frames[done % 12]; 14 calls wrap past the end of the 12 frames.
    const auto done = timer->FrameCounter();
    for (int tick = 0; tick < 14; ++tick) {
      timer->Event_Action();
      QCOMPARE(item.Icon(), frames[(done + tick) % 12]);
    }
    AnimatedToolbar::StopAnimation(&item, QStringLiteral("Next"), QString());
  }

  void stopShowsTheRestingIconAndStartAgainBeginsAtZero() {
    ToolItem item(QStringLiteral("tbrNext"));
    const auto frames = MakeFrames(12);
    const auto rest = RestIcon();
    AnimatedToolbar::AddAnimation(&item, frames, rest);
    AnimatedToolbar::StartAnimation(&item, QStringLiteral("Loading"), QStringLiteral("busy"));
    // QPointer lets the test see the timer destroyed after the stop.
    QPointer<AnimatedToolbarTimer> first = AnimatedToolbar::TimerOf(&item);
    for (int tick = 0; tick < 5; ++tick)
      first->Event_Action();

    AnimatedToolbar::StopAnimation(&item, QStringLiteral("Next"), QString());
    QCOMPARE(item.Icon(), rest);
    QCOMPARE(item.Caption(), QStringLiteral("Next"));
    QCOMPARE(item.HelpTag(), QStringLiteral("busy"));
    QVERIFY(!AnimatedToolbar::TimerOf(&item));
    // The old timer goes by deferred deletion, so the posted deletes are delivered before checking
    // it is gone.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY2(first.isNull(), "a stopped animation's timer can tick no more");

    AnimatedToolbar::StartAnimation(&item, QStringLiteral("Loading"), QString());
    QCOMPARE(item.Icon(), frames[0]);
    // The first tick after a new start shows frame 0 again and the second shows frame 1, so the
    // count restarted instead of carrying on from the five earlier ticks.
    AnimatedToolbar::TimerOf(&item)->Event_Action();
    QCOMPARE(item.Icon(), frames[0]);
    AnimatedToolbar::TimerOf(&item)->Event_Action();
    QCOMPARE(item.Icon(), frames[1]);
    AnimatedToolbar::StopAnimation(&item, QStringLiteral("Next"), QString());
  }

  // Each item has its own timer and count; tick n shows frame n mod its own frame count, so the
  // four-frame item wraps at ticks 4 and 8 while the twelve-frame one does not.
  void twoItemsTurnThroughTheirOwnFrames() {
    ToolItem big(QStringLiteral("a")), small(QStringLiteral("b"));
    const auto twelve = MakeFrames(12), four = MakeFrames(4);
    AnimatedToolbar::AddAnimation(&big, twelve, RestIcon());
    AnimatedToolbar::AddAnimation(&small, four, RestIcon());
    AnimatedToolbar::StartAnimation(&big, "x", "");
    AnimatedToolbar::StartAnimation(&small, "y", "");
    for (int tick = 0; tick < 9; ++tick) {
      AnimatedToolbar::TimerOf(&big)->Event_Action();
      AnimatedToolbar::TimerOf(&small)->Event_Action();
      QCOMPARE(big.Icon(), twelve[tick % 12]);
      QCOMPARE(small.Icon(), four[tick % 4]);
    }
    AnimatedToolbar::StopAnimation(&big, "", "");
    AnimatedToolbar::StopAnimation(&small, "", "");
  }

  void registeringAgainTakesEffectAtTheNextStart() {
    ToolItem item(QStringLiteral("tbrNext"));
    const auto oldFrames = MakeFrames(3), newFrames = MakeFrames(5);
    const auto oldRest = RestIcon(), newRest = RestIcon();
    AnimatedToolbar::AddAnimation(&item, oldFrames, oldRest);
    AnimatedToolbar::StartAnimation(&item, "Loading", "");
    // Registering again while running changes only what the next stop and start use.
    AnimatedToolbar::AddAnimation(&item, newFrames, newRest);
    QCOMPARE(item.Icon(), oldFrames[0]);
    AnimatedToolbar::TimerOf(&item)->Event_Action();
    AnimatedToolbar::TimerOf(&item)->Event_Action();
    QCOMPARE(item.Icon(), oldFrames[1]); // the running animation keeps its frames
    AnimatedToolbar::StopAnimation(&item, "Next", "");
    QCOMPARE(item.Icon(), newRest);
    AnimatedToolbar::StartAnimation(&item, "Loading", "");
    QCOMPARE(item.Icon(), newFrames[0]);
    AnimatedToolbar::StopAnimation(&item, "Next", "");
  }

  void startingTwiceLeavesOneTimer() {
    ToolItem item(QStringLiteral("tbrNext"));
    AnimatedToolbar::AddAnimation(&item, MakeFrames(12), RestIcon());
    AnimatedToolbar::StartAnimation(&item, "Loading", "");
    QPointer<AnimatedToolbarTimer> first = AnimatedToolbar::TimerOf(&item);
    // A second start replaces the timer, and the first is deleted rather than left ticking.
    AnimatedToolbar::StartAnimation(&item, "Loading", "");
    QVERIFY(AnimatedToolbar::TimerOf(&item) != first.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    AnimatedToolbar::StopAnimation(&item, "Next", "");
  }

  // Without AddAnimation, start and stop change neither caption nor help tag and create no timer.
  void unregisteredItemsAreLeftAlone() {
    ToolItem item(QStringLiteral("tbrBack"));
    item.SetCaption(QStringLiteral("Back"));
    AnimatedToolbar::StartAnimation(&item, "Loading", "tag");
    AnimatedToolbar::StopAnimation(&item, "Stopped", "tag");
    QCOMPARE(item.Caption(), QStringLiteral("Back"));
    QVERIFY(item.HelpTag().isEmpty());
    QVERIFY(!AnimatedToolbar::TimerOf(&item));
  }

  // Stopping a registered item that was never started throws OutOfBoundsException and leaves its
  // caption and icon as they were.
  void stoppingAnItemThatDoesNotTurnRaises() {
    ToolItem item(QStringLiteral("tbrNext"));
    item.SetCaption(QStringLiteral("Next"));
    AnimatedToolbar::AddAnimation(&item, MakeFrames(2), RestIcon());
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, AnimatedToolbar::StopAnimation(&item, "Stopped", ""));
    QCOMPARE(item.Caption(), QStringLiteral("Next"));
    QVERIFY(!item.Icon());
  }

  // With no frames the caption still changes and a timer still runs, but a tick sets no icon.
  void animationWithoutFramesDoesNotDivideByZero() {
    ToolItem item(QStringLiteral("tbrNext"));
    AnimatedToolbar::AddAnimation(&item, {}, RestIcon());
    AnimatedToolbar::StartAnimation(&item, "Loading", "");
    QCOMPARE(item.Caption(), QStringLiteral("Loading"));
    QTRY_COMPARE(AnimatedToolbar::TimerOf(&item)->Period(), AnimatedToolbarTimer::FramePeriod);
    AnimatedToolbar::TimerOf(&item)->Event_Action();
    QVERIFY(!item.Icon());
    AnimatedToolbar::StopAnimation(&item, "Next", "");
  }

  void deletingAnItemWhileItTurns() {
    auto* item = new ToolItem(QStringLiteral("tbrNext"));
    AnimatedToolbar::AddAnimation(item, MakeFrames(12), RestIcon());
    AnimatedToolbar::StartAnimation(item, "Loading", "");
    QPointer<AnimatedToolbarTimer> timer = AnimatedToolbar::TimerOf(item);
    QTRY_VERIFY(timer->FrameCounter() >= 1);
    delete item;
    timer->Event_Action(); // a tick already due finds no item and does nothing
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(timer.isNull());
    // A new item, wherever it lands, starts unregistered.
    ToolItem fresh(QStringLiteral("tbrNext"));
    // The new item may reuse the deleted one's address, yet StartAnimation must treat it as
    // unregistered and leave its caption empty.
    AnimatedToolbar::StartAnimation(&fresh, "Loading", "");
    QVERIFY(fresh.Caption().isEmpty());
  }

  // An item's key whose action takes the item away (Escape closes the page, and
  // its toolbar items go with it): the item must not touch itself afterwards.
  void keyWhoseActionDeletesTheItem() {
    // The slot releases the only shared_ptr, destroying the item while its own trigger handling is
    // still under way; PressedByKey is read before that.
    QWidget window;
    QToolBar toolbar(&window);
    auto item = std::make_shared<ToolItem>(QStringLiteral("tbrBack"));
    item->SetKeys({QKeySequence(Qt::Key_Escape)});
    toolbar.addAction(item.get());
    bool byKey = false;
    QObject::connect(item.get(), &QAction::triggered, [&] {
      byKey = item->PressedByKey();
      toolbar.removeAction(item.get());
      item.reset();
    });
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_Escape);
    QVERIFY(!item);
    QVERIFY(byKey);
  }
};

QTEST_MAIN(ControlsTest)
#include "tst_controls.moc"
