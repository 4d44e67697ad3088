// The real export page, offscreen, against the headless exporter on the same
// generated device of 500 photos and on the same cores; then the window's
// answer during the copy: the longest gap of the event loop while 500 photos
// and while 24-megapixel originals are copied, and how long Stop takes.
// Run: bench_pages_export [--benchmark_...]

#include "AppFWS.h"
#include "HelperWindowFWS.h"
#include "MainWindowFWS.h"
#include "OriginalsTree.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "Volumes.h"
#include "iPod.h"
#include "winBasic.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kPhotos = 500;
constexpr const char* kModel = "xB029"; // 720 x 480 YUV 4:2:0, the common layout of the photo iPods
constexpr int kOriginals = 12;
constexpr double kFrameMs = 1000.0 / 60;

class BenchApp : public AppFWS {
public:
  FolderItem ExecutableFile() const override { return FolderItem(QStringLiteral("/opt/snapwick/Snapwick")); }
  void MsgBox(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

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

struct PageRun {
  double Seconds = -1;
  double LongestGapMs = 0; // between two beats of a 5 ms timer of the event loop
  double StopMs = -1;      // from the Stop click to the result page
};

// Loads the device, pushes its summary page, clicks "Copy To Hard Drive" and
// waits for the result page, clicking Stop after the first photo when asked.
// A fresh data folder per run: no warm Temp copies. Timed like the headless
// exporter times itself: from loading the device to the result.
PageRun RunPage(const QString& tree, int run, bool stop) {
  const QString home = Work().filePath(QStringLiteral("home-%1").arg(run));
  QDir().mkpath(home);
  qputenv("HOME", QFile::encodeName(home));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
  BenchApp app;
  app.SetVersionNumber(QStringLiteral("10.2 Release 1"));
  SetApp(&app);
  Volumes::Register(tree);
  (new HelperWindowFWS())->Show(true);
  QElapsedTimer timer;
  timer.start();
  auto* summary = new winBasic();
  summary->Show(iPod::CreateiPod(FolderItem(tree)));
  // Clicked at once: the copy makes the Temp copy of the thumbnail file, as
  // the headless exporter does, while the format report waits for it.
  summary->ToolbarAction(MainWindowFWS::Instance().MainToolbar(),
                         MainWindowFWS::Instance().MainToolbar()->Item(2));
  auto* exporter = qobject_cast<PhotoExporterForm*>(MainWindowFWS::Instance().TopPage());
  PageRun result;
  QElapsedTimer sinceStop;
  if (stop && exporter)
    exporter->AfterPhoto = [&](int photo) {
      if (photo != 1) return;
      exporter->ToolbarAction(MainWindowFWS::Instance().MainToolbar(),
                              MainWindowFWS::Instance().MainToolbar()->Item(2));
      sinceStop.start();
    };
  // A plain event loop, as the program runs one.
  QEventLoop loop;
  QTimer beat;
  bool done = false;
  qint64 lastBeat = timer.elapsed();
  QObject::connect(&beat, &QTimer::timeout, &loop, [&] {
    result.LongestGapMs = std::max(result.LongestGapMs, double(timer.elapsed() - lastBeat));
    lastBeat = timer.elapsed();
    done = qobject_cast<PhotoExporterFinishedForm*>(MainWindowFWS::Instance().TopPage()) != nullptr;
    if (done && sinceStop.isValid() && result.StopMs < 0) result.StopMs = sinceStop.nsecsElapsed() / 1e6;
    if (done || timer.elapsed() > 600000) loop.quit();
  });
  beat.start(5);
  loop.exec();
  result.Seconds = done ? timer.nsecsElapsed() / 1e9 : -1;
  // The page's thread ends once the album folders are flushed.
  while (exporter && exporter->Thread1().IsRunning())
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  MainWindowFWS::DestroyInstance();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Volumes::Unregister(tree);
  SetApp(nullptr);
  return result;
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
