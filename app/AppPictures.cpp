#include "AppPictures.h"

#include "Exceptions.h"
#include "Resources.h"

namespace AppPictures {

std::shared_ptr<Picture> Named(const QString& name) {
  const QImage image = Resources::Picture(name);
  if (image.isNull()) throw NilObjectException(QStringLiteral("no picture named ") + name);
  return std::make_shared<Picture>(image);
}

QList<std::shared_ptr<Picture>> ProgressWheel() {
  QList<std::shared_ptr<Picture>> frames;
  for (int i = 0; i < 12; ++i) frames << Named(QStringLiteral("ProgressWheel") + QString::number(i));
  return frames;
}

} // namespace AppPictures
