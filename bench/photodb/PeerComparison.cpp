#include "PeerComparison.h"

#include <cstdio>

#ifdef SNAPWICK_PEER_TOOLS

#include "OriginalsTree.h"
#include "ToolRun.h"
#include "TurboJpegReference.h"

#include <ExportWorkerPool.h>
#include <QDir>

namespace {

struct Model {
  const char* layout;
  const char* model; // a device generation whose largest rendition has that layout
};

const Model kModels[] = {
    {"UYVY 1019", "xA446"},   {"I420 1067", "xB029"},   {"RGB555 3008", "xB046"},
    {"RGB565 1023", "xA099"}, {"RGB565 1087", "xC031"},
};

constexpr int kPhotos = 300;
constexpr int kRuns = 3;

int Photos() {
  const QByteArray count = qgetenv("SNAPWICK_BENCH_PHOTOS");
  return count.isEmpty() ? kPhotos : count.toInt();
}

bool WriteGpodTree(const char* model, const QString& tree, int photos) {
  QDir(tree).removeRecursively();
  return RunTool(QStringLiteral(GPOD_MANY_PHOTOS),
                 {QString::fromLatin1(model), tree, QString::number(photos)})
      .Ok;
}

// One core by processor time: on a shared machine a pinned run waits for its
// core, and wall-clock time measures the neighbours. All cores by wall clock.
void Row(const char* layout, int photos, const ToolRun& one, const ToolRun* peer, const ReferenceTime& alone,
         const ToolRun& all, int cores) {
  const auto rate = [photos](double s) { return s > 0 ? photos / s : 0.0; };
  std::printf("  %-14s %7.0f %7.0f |", layout, rate(one.CpuSeconds), rate(one.WallSeconds));
  if (peer)
    std::printf(" %7.0f  %6.2f |", rate(peer->CpuSeconds), peer->CpuSeconds / one.CpuSeconds);
  else
    std::printf(" %7s  %6s |", "-", "-");
  std::printf(" %7.0f  %6.2f | %7.0f  %6.2f\n", rate(alone.CpuSeconds), one.CpuSeconds / alone.CpuSeconds,
              rate(all.WallSeconds), one.WallSeconds / all.WallSeconds / cores);
}

void CompareTree(const char* layout, const QString& tree, int photos, bool withPeer, int cores) {
  const QString out = tree + QStringLiteral("-out");
  const ToolRun one = BestOf(kRuns, QStringLiteral(PHOTODB_EXPORT), {tree, out}, 1);
  const ToolRun all = BestOf(kRuns, QStringLiteral(PHOTODB_EXPORT), {tree, out}, 0);
  ToolRun peer;
  if (withPeer) peer = BestOf(kRuns, QStringLiteral(GPOD_EXPORT), {tree, out}, 1);
  ReferenceTime alone;
  for (int i = 0; i < kRuns; ++i) {
    const ReferenceTime time = TurboJpegAlone(tree, out);
    if (time.CpuSeconds > 0 && (alone.CpuSeconds < 0 || time.CpuSeconds < alone.CpuSeconds)) alone = time;
  }
  if (!one.Ok || !all.Ok || (withPeer && !peer.Ok) || alone.CpuSeconds <= 0) {
    std::printf("  %-14s failed\n", layout);
    return;
  }
  Row(layout, photos, one, withPeer ? &peer : nullptr, alone, all, cores);
  QDir(out).removeRecursively();
}

void PeakMemory(const QString& work, int cores) {
  std::printf(
      "\nPeak memory of the headless exporter on all cores (aim: flat in the photo count, under 150 MB):\n");
  const QByteArray many = qgetenv("SNAPWICK_BENCH_MEMORY_PHOTOS");
  for (const int photos : {1000, many.isEmpty() ? 10000 : many.toInt()}) {
    const QString tree = work + QStringLiteral("/memory-%1").arg(photos);
    if (!WriteGpodTree("xB029", tree, photos)) return;
    const ToolRun run = RunTool(QStringLiteral(PHOTODB_EXPORT), {tree, tree + QStringLiteral("-out")}, 0);
    if (run.Ok)
      std::printf("  %6d photos (I420 1067): %6.1f MB, %5.0f photos/s on %d cores\n", photos,
                  NumberAfter(run.Output, QStringLiteral("peak-memory-mb")),
                  photos / NumberAfter(run.Output, QStringLiteral("seconds")), cores);
    QDir(tree).removeRecursively();
    QDir(tree + QStringLiteral("-out")).removeRecursively();
  }
}

} // namespace

void ComparePeers(const QString& workFolder) {
  const int cores = ExportWorkerPool::Cores();
  std::printf(
      "\nWhole export, photos per second (best of %d, output on disk, from the start of the process).\n"
      "One core: the exporter and the peer pinned to one core, photos per processor-second (and per\n"
      "wall-clock second). Aims: libgpod/ours >= 2, ours/TurboJPEG alone <= 1.3, speed-up per core >= 0.7\n"
      "(all = %d cores, wall clock).\n",
      kRuns, cores);
  std::printf("  %-14s %7s %7s | %7s  %6s | %7s  %6s | %7s  %6s\n", "layout", "1 core", "wall", "libgpod",
              "ratio", "tj only", "ratio", "all", "per c.");
  for (const Model& model : kModels) {
    const int photos = Photos();
    const QString tree = workFolder + QStringLiteral("/tree-") + model.model;
    if (!WriteGpodTree(model.model, tree, photos)) continue;
    CompareTree(model.layout, tree, photos, true, cores);
    QDir(tree).removeRecursively();
  }
  const QString originals = workFolder + QStringLiteral("/originals");
  if (WriteOriginalsTree(originals, 40, 3264, 2448))
    CompareTree("original 8 MP", originals, 40, false, cores);
  QDir(originals).removeRecursively();
  PeakMemory(workFolder, cores);
}

#else

void ComparePeers(const QString&) {
  std::printf("\nThe exporters are not built: no comparison with the libgpod peer.\n");
}

#endif
