// Paints as the window does where it is large: fills and a conversion that Qt
// spreads over its shared thread pool, after the program's start holds that
// pool's threads with the budget given as arguments (Qt's own threads, the
// reserved ones). Prints how many the pool holds and how many of the pool's
// threads are alive once the holding has returned; exits 0 with the picture
// right, 3 when the system would start no thread, 4 when the picture is wrong.
#include "SharedPoolThreads.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QThreadPool>
#include <cstdio>
#include <cstdlib>

namespace {

// Qt names each thread of a pool after the pool; the kernel keeps 15 characters.
int PoolThreadsAlive() {
  int alive = 0;
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile name(tasks.filePath(task + QStringLiteral("/comm")));
    if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)") ++alive;
  }
  return alive;
}

} // namespace

int main(int argc, char** argv) {
  platform::ThreadBudget budget;
  if (argc == 3) budget = {std::atoi(argv[1]), std::atoi(argv[2])};
  const int threads = platform::HoldSharedPoolThreads(budget);
  std::printf("threads %d alive %d\n", threads, PoolThreadsAlive());
  std::fflush(stdout);
  if (threads <= 0) return 3;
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
