#pragma once
// The height a label's text needs when wrapped at the label's width.

class QFontMetrics;
class QLabel;
class QString;

namespace StaticTextHeight {
// Pixels, measured with the label's font (family, size, weight, italic and
// underline); the label's own height is not read. Raises NilObjectException for null.
int ReturnStaticTextHeight(const QLabel* label);
// Pixels that `text` takes, wrapped at word boundaries within `width`.
int WrappedTextHeight(const QFontMetrics& metrics, int width, const QString& text);
} // namespace StaticTextHeight
