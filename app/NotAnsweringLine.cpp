/*
 * A bold label over the bottom of a page that names which is not answering: the device, the
 * destination disk, or both. A Watch holds a WaitNotice whose callback passes the waiting flags to
 * Tell, and on destruction it hides the line with Tell(0).
 */
#include "NotAnsweringLine.h"

const QString NotAnsweringLine::Text = QStringLiteral("The device is not answering.");
const QString NotAnsweringLine::DiskText = QStringLiteral("The disk copied to is not answering.");
const QString NotAnsweringLine::BothText = QStringLiteral("The device and the disk copied to are not answering.");

namespace {
constexpr int kHeight = 28;
}

NotAnsweringLine::Watch::Watch(NotAnsweringLine* line)
    : _line(line), _notice([line = QPointer<NotAnsweringLine>(line)](unsigned waiting) {
        if (line) line->Tell(waiting);
      }) {}

NotAnsweringLine::Watch::~Watch() {
  if (_line) _line->Tell(0);
}

NotAnsweringLine::NotAnsweringLine(QWidget* page) : QLabel(Text, page) {
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  QFont f = font();
  f.setBold(true);
  setFont(f);
  // It lies over what the page shows there, and must read on its own.
  setAutoFillBackground(true);
  setGeometry(0, page->height() - kHeight, page->width(), kHeight);
  hide();
}

void NotAnsweringLine::Tell(unsigned waiting) {
  using platform::WaitNotice;
  // Only Disk alone and Disk together with Device get their own text; any other nonzero value,
  // such as Device alone, shows Text.
  if (waiting == WaitNotice::Disk)
    setText(DiskText);
  else if (waiting == (WaitNotice::Disk | WaitNotice::Device))
    setText(BothText);
  else if (waiting != 0)
    setText(Text);
  setVisible(waiting != 0);
  // Raising keeps the line above widgets added to the page after it.
  if (waiting != 0) raise();
}
