#pragma once
// The line a page shows while a device it waits for does not answer (a dying
// disk, a stalled USB bridge, a phone whose file service hangs). The page's
// thread waits parked meanwhile, so the window answers and Back works; the
// line goes once the device answers again. Hidden until then.

#include <WindowThread.h>

#include <QLabel>
#include <QPointer>

class NotAnsweringLine : public QLabel {
  Q_OBJECT
public:
  static const QString Text;

  // While it lives on the page's thread, the line shows whenever one of that
  // thread's device calls waits, and it is hidden again when the watch ends
  // (the page's thread ended, or was ended while it waited).
  class Watch {
  public:
    explicit Watch(NotAnsweringLine* line);
    ~Watch();
    Watch(const Watch&) = delete;
    Watch& operator=(const Watch&) = delete;

  private:
    QPointer<NotAnsweringLine> _line;
    platform::WaitNotice _notice;
  };

  // Laid over the bottom of `page`, across its whole width.
  explicit NotAnsweringLine(QWidget* page);

private:
  void Tell(bool waiting);
};
