// The real export page, offscreen, against the headless exporter on the same
// generated device of 500 photos and on the same cores; then the window's
// answer during the copy: the longest gap of the event loop while 500 photos
// and while 24-megapixel originals are copied, and how long Stop takes.
// Run: bench_pages_export [--benchmark_...]

#include "ExportPageRun.h"
#include "OriginalsTree.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kPhotos = 500;
constexpr const char* kModel = "xB029"; // 720 x 480 YUV 4:2:0, the common layout of the photo iPods
constexpr int kOriginals = 12;
constexpr double kFrameMs = 1000.0 / 60;

QTemporaryDir& Work() {
  static QTemporaryDir work;
  return work;
}

QString Tree() {
  return Work().filePath(QStringLiteral("device"));
}

QString Originals() {
  return Work().filePath(QStringLiteral("originals"));
}

bool MakeDevices() {
  QProcess writer;
  writer.start(QStringLiteral(GPOD_MANY_PHOTOS),
               {QString::fromLatin1(kModel), Tree(), QString::number(kPhotos)});
  return writer.waitForFinished(600000) && writer.exitCode() == 0 &&
         WriteOriginalsTree(Originals(), kOriginals, 6000, 4000);
}

double NumberAfter(const QString& output, const QString& key) {
  const auto match = QRegularExpression(key + QStringLiteral(" ([0-9.]+)")).match(output);
  return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// Seconds the headless exporter reports for itself (start-up of its process
// excluded) up to its result, as the page is timed up to its result page:
// both flush the album folders after that.
double HeadlessSeconds(int run) {
  QProcess exporter;
  exporter.start(QStringLiteral(PHOTODB_EXPORT),
                 {Tree(), Work().filePath(QStringLiteral("headless-%1").arg(run))});
  if (!exporter.waitForFinished(600000) || exporter.exitCode() != 0) return -1;
  const QString output = QString::fromUtf8(exporter.readAllStandardOutput());
  const double whole = NumberAfter(output, QStringLiteral("seconds")),
               flush = NumberAfter(output, QStringLiteral("flush-seconds"));
  return whole >= 0 && flush >= 0 ? whole - flush : -1;
}

PageRun RunPage(const QString& tree, int run, bool stop) {
  return RunExportPage(tree, Work().filePath(QStringLiteral("home-%1").arg(run)), stop);
}

// The least of each: on a shared machine the slower runs measure the neighbours.
double gPage = -1, gHeadless = -1, gPageGap = 0;
int gRuns = 0;

double Least(double known, double seconds) {
  return known < 0 ? seconds : std::min(known, seconds);
}

// The two side by side, one after the other in each iteration, so that both
// meet the same load; the iteration's time is the page's.
void BM_ExportPageAgainstHeadless(benchmark::State& state) {
  for (auto _ : state) {
    const double headless = HeadlessSeconds(gRuns++);
    const PageRun page = RunPage(Tree(), gRuns++, false);
    if (headless < 0 || page.Seconds < 0) {
      state.SkipWithError("an export did not finish");
      break;
    }
    state.SetIterationTime(page.Seconds);
    gHeadless = Least(gHeadless, headless);
    gPage = Least(gPage, page.Seconds);
    gPageGap = std::max(gPageGap, page.LongestGapMs);
  }
  state.counters["photos/s"] =
      benchmark::Counter(kPhotos * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_ExportPageAgainstHeadless)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void ReportOriginals() {
  double gap = 0, stopMs = -1, seconds = 0;
  for (int i = 0; i < 3; ++i) {
    const PageRun whole = RunPage(Originals(), gRuns++, false);
    const PageRun stopped = RunPage(Originals(), gRuns++, true);
    gap = std::max({gap, whole.LongestGapMs, stopped.LongestGapMs});
    stopMs = std::max(stopMs, stopped.StopMs);
    seconds += whole.Seconds / 3;
  }
  std::printf("%d originals of 24 megapixels: %.1f s; longest event-loop gap %.0f ms (%.1f frames); "
              "Stop to result page at most %.0f ms (aims: a few frames, 100 ms)\n",
              kOriginals, seconds, gap, gap / kFrameMs, stopMs);
}

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qtApp(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (!Work().isValid() || !MakeDevices()) {
    std::fprintf(stderr, "cannot write the devices\n");
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  if (gPage > 0 && gHeadless > 0)
    std::printf("\n%d photos on the same cores, least of 5 runs each: export page %.0f photos/s, headless "
                "exporter %.0f photos/s; the page costs %+.1f%% (aim: within 10%%); longest event-loop gap "
                "%.0f ms (%.1f frames)\n",
                kPhotos, kPhotos / gPage, kPhotos / gHeadless, 100.0 * (gPage / gHeadless - 1.0), gPageGap,
                gPageGap / kFrameMs);
  ReportOriginals();
  benchmark::Shutdown();
  return 0;
}
