#pragma once
// The program's own pictures as the pages use them.

#include "Picture.h"

#include <QList>
#include <QString>
#include <memory>

namespace AppPictures {
// The named picture at its own size, laid on the window colour (a Picture has
// no transparency); NilObjectException for an unknown name.
std::shared_ptr<Picture> Named(const QString& name);
// A device icon of the device list, with its transparency.
QImage DeviceIcon(const QString& name);
// "ProgressWheel0" to "ProgressWheel11", in that order.
QList<std::shared_ptr<Picture>> ProgressWheel();
} // namespace AppPictures
