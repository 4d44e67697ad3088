/*
 * Draws the SVG pictures compiled under ":/images" as images and as icons of several sizes. The
 * resource is registered once, on first use.
 */
#include "Resources.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

// A resource compiled into a static library must be registered by hand.
static void RegisterPictures() {
  Q_INIT_RESOURCE(resources);
}

namespace Resources {
namespace {
void EnsureRegistered() {
  // A function-local static is initialised exactly once, even when the first calls run at the same
  // time, so registration runs a single time.
  static const bool registered = (RegisterPictures(), true);
  (void)registered;
}
} // namespace

QImage Picture(const QString& name, QSize size) {
  EnsureRegistered();
  QSvgRenderer renderer(QStringLiteral(":/images/%1.svg").arg(name));
  if (!renderer.isValid()) return {};
  // An empty size falls back to the SVG's own default size.
  if (size.isEmpty()) size = renderer.defaultSize();
  QImage image(size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  renderer.render(&painter);
  return image;
}

QStringList Names() {
  EnsureRegistered();
  QStringList names;
  for (const QString& file : QDir(QStringLiteral(":/images")).entryList())
    names << file.chopped(4);
  return names;
}

QIcon Icon(const QString& name) {
  QIcon icon;
  for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
    const QImage image = Picture(name, QSize(side, side));
    // An unknown name fails at the first size, so the result is a null icon rather than one that
    // is partly filled.
    if (image.isNull()) return {};
    icon.addPixmap(QPixmap::fromImage(image));
  }
  return icon;
}

} // namespace Resources
