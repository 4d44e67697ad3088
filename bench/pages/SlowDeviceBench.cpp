// The window's answer while the export page copies from a slow device. The
// device tree is mounted through slowfs, which waits before every open, stat,
// directory listing, read, flush and close it is asked for, as a slow volume
// does; the page copies it while a plain event loop beats every 5 ms. Told per
// device: the longest and the median gap between two beats, how many gaps
// passed 100 ms, and the machine's load at the start and at the end; and how
// the window's thread spent the gaps over 100 ms: running, waiting for a
// processor that a loaded machine did not give it, or asleep.
// Two devices: 500 photos in a few shared thumbnail files, and 551 photos
// whose originals are each a file of their own.
// Run as root (it mounts in a private mount namespace of its own):
//   bench_pages_slow_device [--delay-ms=30] [--runs=1] [--device=<part of a device's name>]
//                           [--sample=<ms>] [--log=<file>]
// --sample: what the window's thread did in each gap longer than this (GapSampler).
// --log: slowfs's log of the operations, each with the thread that asked for it.

#include "ExportPageRun.h"
#include "GapSampler.h"
#include "OriginalsTree.h"
#include "SlowFsMount.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

constexpr int kThumbnailPhotos = 500;
constexpr const char* kModel = "xB029"; // 720 x 480 YUV 4:2:0, the common layout of the photo iPods
constexpr int kOriginals = 551;

struct Device {
  QString Name;
  QString Tree;
  int Photos;
};

QString ArgumentValue(int argc, char** argv, const char* name, const char* fallback) {
  const QByteArray prefix = QByteArray("--") + name + '=';
  for (int i = 1; i < argc; ++i)
    if (QByteArray(argv[i]).startsWith(prefix)) return QString::fromLocal8Bit(argv[i] + prefix.size());
  return QString::fromLatin1(fallback);
}

// Nothing mounted here reaches the machine's mount table, and nothing is left
// behind when the benchmark ends in any way.
bool EnterPrivateMounts() {
  if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    std::fprintf(stderr, "no private mount namespace: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

// The longest gaps, each with the time it ended.
QString Longest(const PageRun& run, std::size_t count) {
  std::vector<std::size_t> order(run.Gaps.size());
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  count = std::min(count, order.size());
  std::partial_sort(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(count), order.end(),
                    [&](std::size_t a, std::size_t b) { return run.Gaps[a] > run.Gaps[b]; });
  QStringList gaps;
  for (std::size_t i = 0; i < count; ++i)
    gaps << QStringLiteral("%1 ms at %2 s").arg(run.Gaps[order[i]]).arg(run.Ends[order[i]] / 1000, 0, 'f', 2);
  return gaps.join(QStringLiteral(", "));
}

void Report(const Device& device, int delayMs, const PageRun& run, double loadBefore, double loadAfter) {
  int over = 0;
  for (double gap : run.Gaps)
    over += gap > 100;
  std::printf("%-32s %d photos, %d ms per operation: %.1f s to the result page; event-loop gap longest %.0f "
              "ms, median %.0f ms, %d over 100 ms of %zu; load %.1f at the start, %.1f at the end (aim: "
              "every gap under 100 ms)\n",
              qPrintable(device.Name + QLatin1Char(':')), device.Photos, delayMs, run.Seconds,
              run.LongestGapMs, run.MedianGapMs, over, run.Gaps.size(), loadBefore, loadAfter);
  std::printf("%-32s the longest: %s\n", "", qPrintable(Longest(run, 3)));
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  if (!EnterPrivateMounts()) return 1;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qtApp(argc, argv);
  const int delayMs = ArgumentValue(argc, argv, "delay-ms", "30").toInt();
  const int runs = std::max(ArgumentValue(argc, argv, "runs", "1").toInt(), 1);
  const QString only = ArgumentValue(argc, argv, "device", "");
  const int sampleOver = ArgumentValue(argc, argv, "sample", "0").toInt();
  const QString log = ArgumentValue(argc, argv, "log", "");
  QTemporaryDir work;
  const std::vector<Device> devices{
      {QStringLiteral("thumbnail files"), work.filePath(QStringLiteral("thumbnails")), kThumbnailPhotos},
      {QStringLiteral("an original file per photo"), work.filePath(QStringLiteral("originals")), kOriginals}};
  QProcess writer;
  writer.start(QStringLiteral(GPOD_MANY_PHOTOS),
               {QString::fromLatin1(kModel), devices[0].Tree, QString::number(kThumbnailPhotos)});
  if (!work.isValid() || !writer.waitForFinished(600000) || writer.exitCode() != 0 ||
      !WriteOriginalsTree(devices[1].Tree, kOriginals, 1600, 1200, kOriginals)) {
    std::fprintf(stderr, "cannot write the devices\n");
    return 1;
  }
  int home = 0;
  for (int i = 0; i < runs; ++i)
    for (const Device& device : devices) {
      if (!device.Name.contains(only)) continue;
      const QString where = work.filePath(QStringLiteral("media/") + QFileInfo(device.Tree).fileName());
      QStringList options{QStringLiteral("delay_ms=%1").arg(delayMs)};
      if (!log.isEmpty()) options << QStringLiteral("log=") + log;
      const SlowFsMount mount(device.Tree, where, options, 20000);
      if (!mount.Mounted()) {
        std::fprintf(stderr, "slowfs could not mount %s\n", qPrintable(device.Tree));
        return 1;
      }
      const double before = LoadAverage();
      if (sampleOver > 0) {
        std::printf("the window's thread: %ld\n", static_cast<long>(::gettid()));
        std::fflush(stdout);
      }
      GapSampler sampler(sampleOver / 2, 10);
      const PageRun run = RunExportPage(where, work.filePath(QStringLiteral("home-%1").arg(home++)), false,
                                        [&] { sampler.Beat(); });
      Report(device, delayMs, run, before, LoadAverage());
      std::printf("%-32s %s\n", "", qPrintable(sampler.Summary(100)));
      if (sampleOver > 0) std::printf("%s\n", qPrintable(sampler.Describe(sampleOver)));
    }
  return 0;
}
