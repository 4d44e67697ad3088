#pragma once
// A one-colour label for texts that change often while work runs (progress
// texts). Setting the text repaints it without a blank step in between. The
// text is always drawn as plain text.

#include "DoubleBufferCanvas.h"

#include <QString>

class StaticTextFlickerFree : public DoubleBufferCanvas {
  Q_OBJECT
public:
  explicit StaticTextFlickerFree(QWidget* parent = nullptr);

  QString Text() const { return mText; }
  // Stores the text and asks for a repaint, also when the text is unchanged.
  void SetText(const QString& text);

protected:
  void Event_Paint(QPainter& g) override;

private:
  QString mText;
};
