#pragma once
// The height a label's text needs when wrapped at the label's width.

class QLabel;

namespace StaticTextHeight {
// Pixels, measured with the label's font (family, size, weight, italic and
// underline); the label's own height is not read. Raises NilObjectException for null.
int ReturnStaticTextHeight(const QLabel* label);
} // namespace StaticTextHeight
