/*
 * Loads the program's pictures from its resources and throws NilObjectException for any name that
 * gives no image. Named flattens a picture onto the window colour. DeviceIcon keeps the
 * transparency at 16 by 16. ProgressWheel gathers twelve frames through Named.
 */
#include "AppPictures.h"

#include "Exceptions.h"
#include "Resources.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

namespace AppPictures {

namespace {
QImage Load(const QString& name, QSize size = {}) {
  const QImage image = Resources::Picture(name, size);
  if (image.isNull()) throw NilObjectException(QStringLiteral("no picture named ") + name);
  return image;
}
} // namespace

std::shared_ptr<Picture> Named(const QString& name) {
  const QImage image = Load(name);
  // Format_RGB32 has no alpha channel, so the window colour filled in here shows through wherever
  // the source picture is transparent once drawImage blends the picture over it.
  QImage flat(image.size(), QImage::Format_RGB32);
  flat.fill(QGuiApplication::palette().color(QPalette::Window));
  QPainter painter(&flat);
  painter.drawImage(0, 0, image);
  painter.end();
  return std::make_shared<Picture>(flat);
}

QImage DeviceIcon(const QString& name) {
  return Load(name, QSize(16, 16));
}

QList<std::shared_ptr<Picture>> ProgressWheel() {
  QList<std::shared_ptr<Picture>> frames;
  for (int i = 0; i < 12; ++i)
    frames << Named(QStringLiteral("ProgressWheel") + QString::number(i));
  return frames;
}

} // namespace AppPictures
