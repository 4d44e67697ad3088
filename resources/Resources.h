#pragma once
// The pictures placed in the program, by name ("ipod1", "ProgressWheel3",
// "Snapwick_128x128"), drawn at the size asked for.

#include <QImage>
#include <QString>
#include <QStringList>

namespace Resources {
// The picture at `size` (its own size when empty); a null image for an unknown name.
QImage Picture(const QString& name, QSize size = {});
QStringList Names();
} // namespace Resources
