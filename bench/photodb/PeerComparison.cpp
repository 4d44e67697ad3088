#include "PeerComparison.h"

#include <cstdio>

#ifdef SNAPWICK_PEER_TOOLS

#include "OriginalsTree.h"
#include "ToolRun.h"
#include "TurboJpegReference.h"

#include <ExportWorkerPool.h>
#include <QDir>
#include <QFileInfo>
#include <vector>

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

// The folders the runs and the reference wrote for one tree.
void RemoveOutputs(const QString& stem) {
  const QFileInfo info(stem);
  QDir parent = info.dir();
  for (const QString& name : parent.entryList({info.fileName() + QStringLiteral("-*")}, QDir::Dirs))
    QDir(parent.filePath(name)).removeRecursively();
}

struct Figures {
  const char* Layout = "";
  int Photos = 0;
  ToolRuns One, All, Peer;
  ReferenceTime Alone;
  bool Ok = false;
};

Figures CompareTree(const char* layout, const QString& tree, int photos, bool withPeer) {
  const QString out = tree + QStringLiteral("-out");
  Figures f{layout, photos, {}, {}, {}, {}, false};
  f.One = RunsOf(kRuns, QStringLiteral(PHOTODB_EXPORT), {tree, out}, 1);
  f.All = RunsOf(kRuns, QStringLiteral(PHOTODB_EXPORT), {tree, out}, 0);
  if (withPeer) f.Peer = RunsOf(kRuns, QStringLiteral(GPOD_EXPORT), {tree, out}, 1);
  for (int i = 0; i < kRuns; ++i) {
    const ReferenceTime time = TurboJpegAlone(tree, FreshFolder(out));
    if (time.CpuSeconds > 0 && (f.Alone.CpuSeconds < 0 || time.CpuSeconds < f.Alone.CpuSeconds))
      f.Alone = time;
  }
  RemoveOutputs(out);
  f.Ok = f.One.Ok && f.All.Ok && (!withPeer || f.Peer.Ok) && f.Alone.CpuSeconds > 0;
  return f;
}

double Rate(int photos, double seconds) {
  return seconds > 0 ? photos / seconds : 0.0;
}

// One core, processor time: on a shared machine a pinned run waits for its
// core, and wall-clock time measures the neighbours. The whole process, and
// the photos alone (the exporter's own figure: every thread from the first
// photo handed out to the last result) against TurboJPEG alone, which encodes
// and writes and nothing else.
void PrintOneCore(const std::vector<Figures>& all) {
  std::printf(
      "\nOne core (pinned), photos per processor-second. Aims: libgpod/ours >= 2; ours/TurboJPEG alone\n"
      "<= 1.3, for the whole process and for the photos alone.\n");
  std::printf("  %-14s %7s | %7s  %6s | %7s %7s | %7s  %6s %6s\n", "layout", "ours", "libgpod", "ratio",
              "photos", "(wall)", "tj only", "whole", "photos");
  for (const Figures& f : all) {
    if (!f.Ok) {
      std::printf("  %-14s failed\n", f.Layout);
      continue;
    }
    const double photosCpu = f.One.Least(QStringLiteral("export-cpu-seconds"));
    std::printf("  %-14s %7.0f |", f.Layout, Rate(f.Photos, f.One.Cpu()));
    if (f.Peer.Ok)
      std::printf(" %7.0f  %6.2f |", Rate(f.Photos, f.Peer.Cpu()), f.Peer.Cpu() / f.One.Cpu());
    else
      std::printf(" %7s  %6s |", "-", "-");
    std::printf(" %7.0f %7.0f | %7.0f  %6.2f %6.2f\n", Rate(f.Photos, photosCpu),
                Rate(f.Photos, f.One.Least(QStringLiteral("export-seconds"))),
                Rate(f.Photos, f.Alone.CpuSeconds), f.One.Cpu() / f.Alone.CpuSeconds,
                photosCpu / f.Alone.CpuSeconds);
  }
}

// All cores against one, wall clock: the whole process, and the photos alone
// (without the copy of the thumbnail files before and the flush of the folders
// after, neither of which more cores can shorten).
void PrintAllCores(const std::vector<Figures>& all, int cores) {
  std::printf(
      "\nAll %d cores against one, photos per wall-clock second; copy and flush: seconds of the\n"
      "thumbnail-file copies and of the folders' flush on all cores. Aim: speed-up per core >= 0.7.\n",
      cores);
  std::printf("  %-14s %7s %7s %6s | %7s %7s %6s | %6s %6s\n", "layout", "one", "all", "per c.", "photos1",
              "photosN", "per c.", "copy", "flush");
  for (const Figures& f : all) {
    if (!f.Ok) continue;
    const double one = f.One.Least(QStringLiteral("export-seconds"));
    const double many = f.All.Least(QStringLiteral("export-seconds"));
    std::printf("  %-14s %7.0f %7.0f %6.2f | %7.0f %7.0f %6.2f | %6.3f %6.3f\n", f.Layout,
                Rate(f.Photos, f.One.Wall()), Rate(f.Photos, f.All.Wall()),
                f.One.Wall() / f.All.Wall() / cores, Rate(f.Photos, one), Rate(f.Photos, many),
                one / many / cores, f.All.Least(QStringLiteral("copy-seconds")),
                f.All.Least(QStringLiteral("flush-seconds")));
  }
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
  std::printf("\nWhole exports of libgpod-written trees, output on disk, least of %d runs each, every run\n"
              "into a folder of its own.\n",
              kRuns);
  std::vector<Figures> all;
  for (const Model& model : kModels) {
    const int photos = Photos();
    const QString tree = workFolder + QStringLiteral("/tree-") + model.model;
    if (!WriteGpodTree(model.model, tree, photos)) continue;
    all.push_back(CompareTree(model.layout, tree, photos, true));
    QDir(tree).removeRecursively();
  }
  const QString originals = workFolder + QStringLiteral("/originals");
  if (WriteOriginalsTree(originals, 40, 3264, 2448))
    all.push_back(CompareTree("original 8 MP", originals, 40, false));
  QDir(originals).removeRecursively();
  PrintOneCore(all);
  PrintAllCores(all, cores);
  PeakMemory(workFolder, cores);
}

#else

void ComparePeers(const QString&) {
  std::printf("\nThe exporters are not built: no comparison with the libgpod peer.\n");
}

#endif
