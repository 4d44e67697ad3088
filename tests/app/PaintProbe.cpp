// Paints as the window does where it is large: fills and a conversion that Qt
// spreads over its shared thread pool, after the program's start holds that
// pool's threads. Prints how many it holds; exits 0 with the picture right,
// 3 when the system would start no thread, 4 when the picture is wrong.
#include "SharedPoolThreads.h"

#include <QColor>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <cstdio>

int main(int argc, char** argv) {
  const int threads = platform::HoldSharedPoolThreads();
  std::printf("threads %d\n", threads);
  std::fflush(stdout);
  if (threads == 0) return 3;
  QGuiApplication application(argc, argv);
  QImage image(1200, 1200, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int alpha = 40; alpha <= 200; alpha += 40)
    painter.fillRect(image.rect(), QColor(200, 40, 20, alpha));
  painter.end();
  const QImage converted = image.convertToFormat(QImage::Format_RGB888);
  const QColor corner = converted.pixelColor(0, 0), middle = converted.pixelColor(600, 600);
  return corner == middle && corner.red() > 150 && corner.green() < 100 ? 0 : 4;
}
