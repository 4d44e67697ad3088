// The real export page, offscreen, against the headless exporter on one
// generated device of 500 photos. Both times include loading the device.
// Run: bench_pages_export [--benchmark_...]; prints photos per second and the
// page's extra cost over the headless exporter.

#include "AppFWS.h"
#include "HelperWindowFWS.h"
#include "MainWindowFWS.h"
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

bool MakeDevice() {
  QProcess writer;
  writer.start(QStringLiteral(GPOD_MANY_PHOTOS),
               {QString::fromLatin1(kModel), Tree(), QString::number(kPhotos)});
  return writer.waitForFinished(600000) && writer.exitCode() == 0;
}

// Seconds the headless exporter reports for itself (start-up of its process excluded).
double HeadlessSeconds(int run) {
  QProcess exporter;
  exporter.start(QStringLiteral(PHOTODB_EXPORT),
                 {Tree(), Work().filePath(QStringLiteral("headless-%1").arg(run))});
  if (!exporter.waitForFinished(600000) || exporter.exitCode() != 0) return -1;
  const auto match = QRegularExpression(QStringLiteral("seconds ([0-9.]+)"))
                         .match(QString::fromUtf8(exporter.readAllStandardOutput()));
  return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

// Loads the device, pushes its summary page, clicks "Copy To Hard Drive" and
// waits for the result page. A fresh data folder per run: no warm Temp copies.
double PageSeconds(int run) {
  const QString home = Work().filePath(QStringLiteral("home-%1").arg(run));
  QDir().mkpath(home);
  qputenv("HOME", QFile::encodeName(home));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
  BenchApp app;
  app.SetVersionNumber(QStringLiteral("10.2 Release 1"));
  SetApp(&app);
  (new HelperWindowFWS())->Show(true);
  QElapsedTimer timer;
  timer.start();
  auto* summary = new winBasic();
  summary->Show(iPod::CreateiPod(FolderItem(Tree())));
  // As a user reads the counts first: the summary page's format report has
  // made the Temp copy of the thumbnail file by the time the copy starts.
  // Clicked at once, the export would copy the file a second time beside it.
  QEventLoop settle;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &settle, [&] {
    if (!summary->thrLogPhotoInformation().IsRunning()) settle.quit();
  });
  poll.start(5);
  settle.exec();
  summary->ToolbarAction(MainWindowFWS::Instance().MainToolbar(),
                         MainWindowFWS::Instance().MainToolbar()->Item(2));
  // A plain event loop, as the program runs one: waiting helpers that sleep
  // between their checks would slow every switch of the export thread.
  QEventLoop loop;
  QTimer check;
  bool done = false;
  QObject::connect(&check, &QTimer::timeout, &loop, [&] {
    done = qobject_cast<PhotoExporterFinishedForm*>(MainWindowFWS::Instance().TopPage()) != nullptr;
    if (done || timer.elapsed() > 600000) loop.quit();
  });
  check.start(20);
  loop.exec();
  const double seconds = timer.nsecsElapsed() / 1e9;
  MainWindowFWS::DestroyInstance();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SetApp(nullptr);
  return done ? seconds : -1;
}

double gPage = 0, gHeadless = 0;
int gPageRuns = 0, gHeadlessRuns = 0;

void BM_ExportPage(benchmark::State& state) {
  for (auto _ : state) {
    const double s = PageSeconds(gPageRuns++);
    if (s < 0) state.SkipWithError("the export page did not finish");
    state.SetIterationTime(s);
    gPage += s;
  }
  state.counters["photos/s"] =
      benchmark::Counter(kPhotos * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_HeadlessExporter(benchmark::State& state) {
  for (auto _ : state) {
    const double s = HeadlessSeconds(gHeadlessRuns++);
    if (s < 0) state.SkipWithError("photodb_export failed");
    state.SetIterationTime(s);
    gHeadless += s;
  }
  state.counters["photos/s"] =
      benchmark::Counter(kPhotos * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_HeadlessExporter)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportPage)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qtApp(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (!Work().isValid() || !MakeDevice()) {
    std::fprintf(stderr, "cannot write the %d-photo device\n", kPhotos);
    return 1;
  }
  Volumes::Register(Tree());
  benchmark::RunSpecifiedBenchmarks();
  if (gPageRuns > 0 && gHeadlessRuns > 0 && gPage > 0 && gHeadless > 0) {
    const double page = gPage / gPageRuns, headless = gHeadless / gHeadlessRuns;
    std::printf(
        "\n%d photos: export page %.0f photos/s, headless exporter %.0f photos/s; the page costs %+.1f%%\n",
        kPhotos, kPhotos / page, kPhotos / headless, 100.0 * (page / headless - 1.0));
  }
  benchmark::Shutdown();
  return 0;
}
