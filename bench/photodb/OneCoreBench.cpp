// A copy of a small device on one core, the headless exporter as a whole
// process: its processor and wall time against another build of the exporter
// (the previous engine, built from an earlier commit), run in turn on the same
// core so that both meet the same load.
//   SNAPWICK_BENCH_BASELINE_EXPORTER=/path/to/photodb_export bench_photodb_one_core
// SNAPWICK_BENCH_PHOTOS (140) sets the number of photos and SNAPWICK_BENCH_RUNS
// (15) the runs of each; without a baseline only this build is timed.
#include "ToolRun.h"

#include <PhotoDbFixture.h>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>

namespace {

int Setting(const char* name, int fallback) {
  bool ok = false;
  const int value = qEnvironmentVariableIntValue(name, &ok);
  return ok && value > 0 ? value : fallback;
}

void Print(const char* who, const ToolRuns& runs) {
  std::printf("  %-9s least processor %.3f s, least wall %.3f s over %zu runs\n", who, runs.Cpu(), runs.Wall(),
              runs.Each.size());
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv); // the device's renditions are painted
  const int photos = Setting("SNAPWICK_BENCH_PHOTOS", 140);
  const int runs = Setting("SNAPWICK_BENCH_RUNS", 15);
  QTemporaryDir work;
  const QString device = work.filePath(QStringLiteral("device"));
  if (!PhotoDbFixture::WriteDeviceTree(device, PhotoDbFixture::NoiseDatabase(photos),
                                       PhotoDbFixture::NoiseFiles()))
    return 1;
  const QString ours = QStringLiteral(PHOTODB_EXPORT);
  const QString baseline = qEnvironmentVariable("SNAPWICK_BENCH_BASELINE_EXPORTER");
  std::printf("A copy of %d photos on one core (load average %.2f):\n", photos, LoadAverage());
  if (baseline.isEmpty()) {
    const ToolRuns alone = RunsOf(runs, ours, {device, work.filePath(QStringLiteral("ours"))}, 1);
    if (!alone.Ok) return 1;
    Print("this", alone);
    std::printf("  no baseline: SNAPWICK_BENCH_BASELINE_EXPORTER names the exporter to compare with\n");
    return 0;
  }
  const RunsInTurn both = InTurn(runs, ours, {device, work.filePath(QStringLiteral("ours"))}, baseline,
                                 {device, work.filePath(QStringLiteral("baseline"))}, 1);
  if (!both.A.Ok || !both.B.Ok) return 1;
  Print("this", both.A);
  Print("baseline", both.B);
  std::printf("  this against the baseline: processor %.2fx, wall %.2fx\n", both.A.Cpu() / both.B.Cpu(),
              both.A.Wall() / both.B.Wall());
  return 0;
}
