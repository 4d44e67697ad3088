#pragma once
// A one-colour label for texts that change often while work runs (progress
// texts). Setting the text repaints it without a blank step in between. The
// text is always drawn as plain text, wrapped at the label's width. Screen
// readers read it as a label's text, and hear of each change.

#include "DoubleBufferCanvas.h"

#include <QString>

class StaticTextFlickerFree : public DoubleBufferCanvas {
  Q_OBJECT
public:
  explicit StaticTextFlickerFree(QWidget* parent = nullptr);

  QString Text() const { return mText; }
  // Stores the text and asks for a repaint, also when the text is unchanged.
  void SetText(const QString& text);

  // The height that shows the whole text at `width` (one line's when empty).
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

protected:
  void Event_Paint(QPainter& g) override;

private:
  int TextTop() const;

  QString mText;
};
