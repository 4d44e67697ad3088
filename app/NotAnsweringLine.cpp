#include "NotAnsweringLine.h"

const QString NotAnsweringLine::Text = QStringLiteral("The device is not answering.");

namespace {
constexpr int kHeight = 28;
}

NotAnsweringLine::Watch::Watch(NotAnsweringLine* line)
    : _line(line), _notice([line = QPointer<NotAnsweringLine>(line)](bool waiting) {
        if (line) line->Tell(waiting);
      }) {}

NotAnsweringLine::Watch::~Watch() {
  if (_line) _line->Tell(false);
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

void NotAnsweringLine::Tell(bool waiting) {
  setVisible(waiting);
  if (waiting) raise();
}
