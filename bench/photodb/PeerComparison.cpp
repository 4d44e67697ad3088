#include "PeerComparison.h"

#include <cstdio>

#ifdef SNAPWICK_PEER_TOOLS

#include "OriginalsTree.h"
#include "ToolRun.h"
#include "TurboJpegReference.h"

#include <ProcessorCores.h>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStorageInfo>
#include <vector>

namespace {

struct Model {
  const char* layout;
  const char* model; // a device generation whose largest rendition has that layout
  int photos;
};

// The small device (140 photos of 176 x 132) is where start-up and flush weigh most.
const Model kModels[] = {
    {"UYVY 1019", "xA446", 300},   {"I420 1067", "xB029", 300},   {"RGB555 3008", "xB046", 300},
    {"RGB565 1023", "xA099", 300}, {"RGB565 1023", "xA099", 140}, {"RGB565 1087", "xC031", 300},
};
// Many photos of the classic and the nano 5G, where more cores must pay.
const Model kManyPhotos[] = {{"UYVY 1019", "xA446", 2000}, {"RGB565 1087", "xC031", 2000}};
// The export timed while another program writes this much to the same disk.
const Model kBesideAWriter{"RGB565 1023", "xA099", 300};
constexpr int kWriterMegabytes = 1536;

constexpr int kRuns = 5;

int Photos(int photos) {
  const QByteArray scale = qgetenv("SNAPWICK_BENCH_PHOTOS");
  return scale.isEmpty() ? photos : photos * scale.toInt() / 300;
}

// A file system in memory for the output, when the machine has one.
QString Tmpfs() {
  const QString folder = qEnvironmentVariableIsSet("SNAPWICK_BENCH_TMPFS")
                             ? qEnvironmentVariable("SNAPWICK_BENCH_TMPFS")
                             : QStringLiteral("/dev/shm");
  return QStorageInfo(folder).fileSystemType() == "tmpfs" ? folder : QString();
}

bool WriteGpodTree(const char* model, const QString& tree, int photos) {
  QDir(tree).removeRecursively();
  return RunTool(QStringLiteral(GPOD_MANY_PHOTOS),
                 {QString::fromLatin1(model), tree, QString::number(photos)})
      .Ok;
}

// The folders the runs and the reference wrote for one output stem.
void RemoveOutputs(const QString& stem) {
  const QFileInfo info(stem);
  QDir parent = info.dir();
  for (const QString& name : parent.entryList({info.fileName() + QStringLiteral("-*")}, QDir::Dirs))
    QDir(parent.filePath(name)).removeRecursively();
}

double Rate(int photos, double seconds) {
  return seconds > 0 ? photos / seconds : 0.0;
}

// One core, ours against the peer in turn, on each medium; processor time,
// since a pinned run on a shared machine waits for its core.
void OneCoreAgainstPeer(const QString& work) {
  const QString tmpfs = Tmpfs();
  std::printf(
      "\nOne core (pinned), ours and the libgpod peer in turn, least of %d runs each. Aim: peer/ours\n"
      ">= 2 on every layout and medium. Ratios of processor time (wall clock beside).\n",
      kRuns);
  std::printf("  %-12s %6s %-6s | %8s %8s | %6s %6s | %5s\n", "layout", "photos", "output", "ours/s",
              "peer/s", "cpu", "wall", "load");
  for (const Model& m : kModels) {
    const int photos = Photos(m.photos);
    const QString tree = work + QStringLiteral("/tree-%1-%2").arg(QLatin1String(m.model)).arg(photos);
    if (!WriteGpodTree(m.model, tree, photos)) continue;
    for (const QString& medium : {work, tmpfs}) {
      if (medium.isEmpty()) continue;
      const QString out = medium + QStringLiteral("/peer-out");
      const double load = LoadAverage();
      const RunsInTurn both =
          InTurn(kRuns, QStringLiteral(PHOTODB_EXPORT), {QStringLiteral("--jobs"), "1", tree, out},
                 QStringLiteral(GPOD_EXPORT), {tree, out}, 1);
      RemoveOutputs(out);
      if (!both.A.Ok || !both.B.Ok) {
        std::printf("  %-12s %6d failed\n", m.layout, photos);
        continue;
      }
      std::printf("  %-12s %6d %-6s | %8.0f %8.0f | %6.2f %6.2f | %5.1f\n", m.layout, photos,
                  medium == work ? "disk" : "tmpfs", Rate(photos, both.A.Cpu()), Rate(photos, both.B.Cpu()),
                  both.B.Cpu() / both.A.Cpu(), both.B.Wall() / both.A.Wall(), load);
    }
    QDir(tree).removeRecursively();
  }
}

// The whole export on one core against TurboJPEG alone encoding the same
// pixels and writing the files, in this process, pinned to the same core.
// Beside it what the exporter costs whatever the photo count (a run on a
// device of the same model with one photo: the process start, the working
// folder, the database, one photo and its flush, the exit), and the ratio of
// what the photos cost beyond that.
void AgainstTheLimit(const QString& work) {
  std::printf(
      "\nThe whole export on one core against TurboJPEG alone encoding the same pixels and writing the\n"
      "files (flushed once), output on disk. Aim: <= 1.3. Processor time; the photos alone beside, the\n"
      "exporter's run on one photo of the model and the ratio of what the export takes beyond it.\n");
  std::printf("  %-14s %8s %8s | %6s %6s | %8s %6s | %5s\n", "layout", "ours/s", "tj/s", "whole", "photos",
              "1 ph. ms", "beyond", "load");
  std::vector<Model> models(std::begin(kModels), std::end(kModels));
  models.push_back({"original 8 MP", nullptr, 40});
  for (const Model& m : models) {
    const int photos = m.model ? Photos(m.photos) : m.photos;
    const QString tree = work + QStringLiteral("/limit-tree"), one = work + QStringLiteral("/limit-one");
    const bool written =
        m.model ? WriteGpodTree(m.model, tree, photos) && WriteGpodTree(m.model, one, 1)
                : WriteOriginalsTree(tree, photos, 3264, 2448) && WriteOriginalsTree(one, 1, 3264, 2448);
    if (!written) continue;
    const QString out = work + QStringLiteral("/limit-out");
    const double load = LoadAverage();
    const ToolRuns ours =
        RunsOf(kRuns, QStringLiteral(PHOTODB_EXPORT), {QStringLiteral("--jobs"), "1", tree, out}, 1);
    const ToolRuns onePhoto =
        RunsOf(kRuns, QStringLiteral(PHOTODB_EXPORT), {QStringLiteral("--jobs"), "1", one, out}, 1);
    ReferenceTime alone;
    const PinnedToOneCore pinned;
    for (int i = 0; i < kRuns; ++i) {
      const ReferenceTime time = TurboJpegAlone(tree, FreshFolder(out));
      if (time.CpuSeconds > 0 && (alone.CpuSeconds < 0 || time.CpuSeconds < alone.CpuSeconds)) alone = time;
    }
    RemoveOutputs(out);
    QDir(tree).removeRecursively();
    QDir(one).removeRecursively();
    if (!ours.Ok || !onePhoto.Ok || alone.CpuSeconds <= 0) continue;
    const double perPhoto = alone.CpuSeconds / photos;
    std::printf("  %-14s %8.0f %8.0f | %6.2f %6.2f | %8.1f %6.2f | %5.1f\n", m.layout,
                Rate(photos, ours.Cpu()), Rate(photos, alone.CpuSeconds), ours.Cpu() / alone.CpuSeconds,
                ours.Least(QStringLiteral("export-cpu-seconds")) / alone.CpuSeconds, onePhoto.Cpu() * 1e3,
                (ours.Cpu() - onePhoto.Cpu()) / (perPhoto * (photos - 1)), load);
  }
}

// All cores against one, in turn, wall clock of the whole process, output on disk.
void AllCoresAgainstOne(const QString& work, int cores) {
  std::printf("\nAll %d cores against one, in turn, whole process, wall clock, output on disk.\n"
              "Aim: speed-up per core >= 0.7.\n",
              cores);
  std::printf("  %-12s %6s | %8s %8s | %7s %6s | %6s %5s\n", "layout", "photos", "one/s", "all/s", "speed-up",
              "per c.", "flush", "load");
  for (const Model& m : kManyPhotos) {
    const int photos = Photos(m.photos);
    const QString tree = work + QStringLiteral("/many-%1").arg(QLatin1String(m.model));
    if (!WriteGpodTree(m.model, tree, photos)) continue;
    const QString out = work + QStringLiteral("/many-out");
    const double load = LoadAverage();
    const RunsInTurn both =
        InTurn(3, QStringLiteral(PHOTODB_EXPORT), {QStringLiteral("--jobs"), "1", tree, out},
               QStringLiteral(PHOTODB_EXPORT), {tree, out}, 0);
    RemoveOutputs(out);
    QDir(tree).removeRecursively();
    if (!both.A.Ok || !both.B.Ok) continue;
    const double speedUp = both.A.Wall() / both.B.Wall();
    std::printf("  %-12s %6d | %8.0f %8.0f | %7.2f %6.2f | %6.3f %5.1f\n", m.layout, photos,
                Rate(photos, both.A.Wall()), Rate(photos, both.B.Wall()), speedUp, speedUp / cores,
                both.B.Least(QStringLiteral("flush-seconds")), load);
  }
}

// A download or a backup writing to the same disk: the export flushes its own
// files only, so it does not wait for that program's writes.
void BesideAWriter(const QString& work) {
  const Model& m = kBesideAWriter;
  const int photos = Photos(m.photos);
  const QString tree = work + QStringLiteral("/writer-tree"), out = work + QStringLiteral("/writer-out");
  const QString filler = work + QStringLiteral("/writer-fill");
  if (!WriteGpodTree(m.model, tree, photos)) return;
  ToolRuns idle, busy;
  const double load = LoadAverage();
  for (int i = 0; i < kRuns; ++i) {
    idle.Each.push_back(RunsOf(1, QStringLiteral(PHOTODB_EXPORT), {tree, out}).Each.front());
    QProcess writer;
    writer.start(QStringLiteral("dd"),
                 {QStringLiteral("if=/dev/zero"), QStringLiteral("of=") + filler, QStringLiteral("bs=1M"),
                  QStringLiteral("count=%1").arg(kWriterMegabytes)});
    writer.waitForStarted();
    busy.Each.push_back(RunTool(QStringLiteral(PHOTODB_EXPORT), {tree, FreshFolder(out)}));
    writer.waitForFinished(600000);
    QFile::remove(filler);
  }
  RemoveOutputs(out);
  QDir(tree).removeRecursively();
  std::printf(
      "\n%d photos (%s) on all cores while another program writes %d MB to the same disk, against\n"
      "the same export on an idle disk, in turn, least of %d: %.3f s against %.3f s, %.2fx (aim: <= 1.5;\n"
      "load %.1f)\n",
      photos, m.layout, kWriterMegabytes, kRuns, busy.Wall(), idle.Wall(), busy.Wall() / idle.Wall(), load);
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
  const int cores = platform::ProcessorCores();
  std::printf("\nWhole exports of libgpod-written trees, every run into a folder of its own, after a sync.\n"
              "One core: the first this bench may run on; all cores: the %d it may run on.\n",
              cores);
  // SNAPWICK_BENCH_PARTS="limit cores" runs only those of: peer limit cores writer memory.
  const QStringList parts =
      qEnvironmentVariable("SNAPWICK_BENCH_PARTS").split(QLatin1Char(' '), Qt::SkipEmptyParts);
  const auto wanted = [&](const char* part) {
    return parts.isEmpty() || parts.contains(QLatin1String(part));
  };
  if (wanted("peer")) OneCoreAgainstPeer(workFolder);
  if (wanted("limit")) AgainstTheLimit(workFolder);
  if (wanted("cores")) AllCoresAgainstOne(workFolder, cores);
  if (wanted("writer")) BesideAWriter(workFolder);
  if (wanted("memory")) PeakMemory(workFolder, cores);
}

#else

void ComparePeers(const QString&) {
  std::printf("\nThe exporters are not built: no comparison with the libgpod peer.\n");
}

#endif
