#pragma once
// For the tests that close a page at every point where its work waits. The
// update pages run no thread of their own: their work is timer ticks and the
// answers of their transfers, so every handler the page gave its timers and
// transfers is one point. Point 0 is the page just shown; point n is the page
// once its n-th handler has run while the work was still under way. Whatever
// reaches the page after it closed must find it closed.

#include "HelperWindowFWS.h"
#include "PagesFixture.h"

#include <QPointer>
#include <QProgressBar>
#include <QString>
#include <QtTest>
#include <functional>

class WaitPoints {
public:
  // `ended`: whether the page's work is over (it moved on or told the user).
  WaitPoints(HelperWindowFWS* page, int closeAt, std::function<bool()> ended)
      : _page(page), _closeAt(closeAt), _ended(std::move(ended)) {}
  WaitPoints(const WaitPoints&) = delete;
  WaitPoints& operator=(const WaitPoints&) = delete;

  // Counts `handler` of the page as a point; call before the work starts.
  template <class... Args> void Watch(std::function<void(Args...)>& handler) {
    handler = [this, inner = std::move(handler)](Args... args) {
      if (inner) inner(args...);
      AfterPoint();
    };
  }
  // Closes the page now when it is to close at point 0.
  void Start() {
    if (_closeAt == 0) CloseThePage();
  }

  bool Closed() const { return _closed; }
  int Reached() const { return _reached; }

private:
  void AfterPoint() {
    if (_closed || _ended() || ++_reached != _closeAt) return;
    CloseThePage();
  }
  void CloseThePage() {
    _closed = true;
    _page->Close();
  }

  QPointer<HelperWindowFWS> _page;
  int _closeAt;
  std::function<bool()> _ended;
  int _reached = 0;
  bool _closed = false;
};

// Runs `closeAt(n, closed)` for n = 0, 1, … until a run's work ends before it
// reaches point n (`closed` stays false). Returns the number of points after
// the page was shown, or -1 once a run failed.
inline int CloseAtEveryWaitPoint(const std::function<void(int n, bool& closed)>& closeAt) {
  for (int n = 0;; ++n) {
    bool closed = false;
    closeAt(n, closed);
    if (QTest::currentTestFailed()) {
      qWarning("failed when closed at point %d", n);
      return -1;
    }
    if (!closed) return n - 1;
  }
}

// Counts what the page's work writes to `bar` once the page is closing.
inline void CountWritesAfterClose(HelperWindowFWS* page, QProgressBar* bar, int& writes) {
  const auto count = [page = QPointer<HelperWindowFWS>(page), &writes] {
    if (page && page->IsClosing()) ++writes;
  };
  QObject::connect(bar, &QProgressBar::valueChanged, bar, count);
}

// A closed page ends its work quietly: nothing more is written to it, nothing
// is told, logged, opened or saved, it is deleted, and the page below it is on
// top again.
inline void CheckClosedQuietly(PagesFixture& fixture, const QPointer<HelperWindowFWS>& page,
                               HelperWindowFWS* below, const int& writes) {
  QTRY_VERIFY_WITH_TIMEOUT(page.isNull(), 30000);
  QCOMPARE(writes, 0);
  QCOMPARE(fixture.App().MessageBoxes, QStringList());
  QCOMPARE(fixture.LogText(), QString());
  QCOMPARE(fixture.App().MainWindowOpenings, 0);
  QCOMPARE(fixture.App().Quits, 0);
  QVERIFY(fixture.Opened.isEmpty());
  QCOMPARE(fixture.UpdatesEntries(), QStringList());
  QCOMPARE(MainWindowFWS::Instance().TopPage(), below);
  QCOMPARE(MainWindowFWS::Instance().PageCount(), 1);
}
