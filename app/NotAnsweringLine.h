#pragma once
// The line a page shows while a device it waits for does not answer (a dying
// disk, a stalled USB bridge, a phone whose file service hangs), or the disk
// it copies to: it names which. The page's thread waits parked meanwhile, so
// the window answers and Back works; the line goes once they answer again.
// Hidden until then.

#include <WindowThread.h>

#include <QLabel>
#include <QPointer>

class NotAnsweringLine : public QLabel {
  Q_OBJECT
public:
  // While the device the photos come from does not answer, the disk they are
  // copied to, or both.
  static const QString Text;
  static const QString DiskText;
  static const QString BothText;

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
  void Tell(unsigned waiting);
};
