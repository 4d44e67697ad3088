#pragma once
// The pictures placed in the program, by name ("ipod1", "ProgressWheel3",
// "Snapwick_128x128"), drawn at the size asked for.

#include <QIcon>
#include <QImage>
#include <QString>
#include <QStringList>

namespace Resources {
// The picture at `size` (its own size when empty); a null image for an unknown name.
QImage Picture(const QString& name, QSize size = {});
QStringList Names();
// The picture drawn at each of the sizes window managers and panels ask for;
// a null icon for an unknown name.
QIcon Icon(const QString& name);
} // namespace Resources
