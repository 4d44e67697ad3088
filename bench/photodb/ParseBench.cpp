// Parsing well-formed photo databases of 2,000, 20,000 and 100,000 images
// (the master album holding all of them, ten albums sharing them out; laid out
// as libgpod lays out a nano of the third generation): the product's reader in
// process, then the product and the libgpod peer side by side, each parse in a
// process of its own on one core: processor time, the heap its result holds
// per image, and how far its resident memory peaked. Then one photo whose
// image record holds 2.8 million valid data objects of 24 bytes: what the
// read costs must stay in proportion to the bytes it was given.
#include "ParseProbe.h"

#include <AppServices.h>
#include <PhotoDbFixture.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <Volumes.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <iPod.h>
#include <optional>

namespace {

constexpr int kSizes[] = {2000, 20000, 100000};
constexpr int kAlbums = 10;
constexpr int kRuns = 3;
constexpr int kTimeoutMs = 600000;
constexpr int kSmallRecords = 2800000;
constexpr int kSmallRecordBytes = 24;

struct Tree {
  int Images = 0;
  QString Root;
  qint64 Bytes = 0;
};

Tree WriteTree(const QString& work, int images) {
  Tree tree{images, work + QStringLiteral("/ipod-%1").arg(images), 0};
  const QByteArray database =
      PhotoDbFixture::LargeDatabase(images, kAlbums, PhotoDbFixture::NanoRenditions());
  tree.Bytes = database.size();
  PhotoDbFixture::WriteDeviceTree(tree.Root, database);
  // libgpod learns the renditions of the device from its model.
  QFile sysInfo(tree.Root + QStringLiteral("/iPod_Control/Device/SysInfo"));
  if (sysInfo.open(QIODevice::WriteOnly)) sysInfo.write("ModelNumStr: xB029\n");
  return tree;
}

// One photo with one rendition and, beside it, kSmallRecords data objects of a
// kind the reader keeps without knowing it, and the master album holding the photo.
Tree WriteManyRecordsTree(const QString& work) {
  using namespace PhotoDbFixture;
  Tree tree{1, work + QStringLiteral("/ipod-many-records"), 0};
  const QByteArray rendition =
      Mhod(2, Mhni(1067, 0, 691200, StringMhod(3, Utf16(QStringLiteral(":Thumbs:F1067_1.ithmb")))));
  const QByteArray image = Mhii(1, {rendition, Mhod(7, {}).repeated(kSmallRecords)}, 152, kSmallRecords + 1);
  const QByteArray album = Mhba(1, {StringMhod(1, Utf16(QStringLiteral("Library")))}, {Mhia(1)});
  const QByteArray database =
      Mhfd({Mhsd(1, Mhli({image})), Mhsd(2, Mhla({album})), Mhsd(3, Mhlf({Mhif(1067, 691200)}))});
  tree.Bytes = database.size();
  WriteDeviceTree(tree.Root, database);
  QFile sysInfo(tree.Root + QStringLiteral("/iPod_Control/Device/SysInfo"));
  if (sysInfo.open(QIODevice::WriteOnly)) sysInfo.write("ModelNumStr: xB029\n");
  return tree;
}

void ParseInProcess(benchmark::State& state, const Tree* tree) {
  for (auto _ : state)
    benchmark::DoNotOptimize(iPod::CreateiPod(FolderItem(tree->Root)));
  state.SetItemsProcessed(state.iterations() * tree->Images);
}

struct Figures {
  double Ms = 0;
  double HeapPerImage = 0;
  double PeakMB = 0;
  QString Failure;
};

// The fastest of a few runs of `probe` on `tree`: on a shared machine the others measure the neighbours.
Figures Probe(const char* probe, const Tree& tree) {
  Figures best;
  for (int run = 0; run < kRuns; ++run) {
    QProcess process;
    process.start(QString::fromLocal8Bit(probe), {tree.Root});
    if (!process.waitForFinished(kTimeoutMs) || process.exitCode() != 0) {
      best.Failure =
          QString::fromLocal8Bit(process.readAllStandardError()).trimmed().section(QLatin1Char('\n'), -1);
      return best;
    }
    static const QRegularExpression line(
        QStringLiteral("images (\\d+) albums \\d+ ms ([\\d.]+) heap (-?\\d+) peak (-?\\d+)"));
    const auto m = line.match(QString::fromUtf8(process.readAllStandardOutput()));
    if (!m.hasMatch() || m.captured(1).toInt() != tree.Images) {
      best.Failure = QStringLiteral("read %1 images").arg(m.captured(1));
      return best;
    }
    const double ms = m.captured(2).toDouble();
    if (run == 0 || ms < best.Ms) best.Ms = ms;
    best.HeapPerImage = m.captured(3).toDouble() / tree.Images;
    best.PeakMB = std::max(best.PeakMB, m.captured(4).toDouble() / 1e6);
  }
  return best;
}

QString Shown(const Figures& f, const char* what) {
  if (!f.Failure.isEmpty()) return QStringLiteral("refused");
  if (QLatin1String(what) == QLatin1String("ms")) return QString::number(f.Ms, 'f', 1);
  if (QLatin1String(what) == QLatin1String("heap")) return QString::number(f.HeapPerImage, 'f', 0);
  return QString::number(f.PeakMB, 'f', 1);
}

void SideBySide(const std::vector<Tree>& trees) {
#ifdef SNAPWICK_PARSE_PEERS
  std::printf("\nOne parse per process, pinned to one core: processor ms, heap held per image (B), peak "
              "growth (MB).\n");
  std::printf("Aims: 20,000 images in under a tenth of libgpod's time; under 1 KB per image.\n");
  std::printf("  %8s %9s | %9s %7s %8s | %9s %7s %8s | %8s %12s\n", "images", "file MB", "ours ms", "B/img",
              "peak MB", "gpod ms", "B/img", "peak MB", "ours/gpod", "ours ms/1k");
  for (const Tree& tree : trees) {
    const Figures ours = Probe(PHOTODB_PARSE_PROBE, tree), peer = Probe(GPOD_PARSE_PROBE, tree);
    const QString ratio = ours.Failure.isEmpty() && peer.Failure.isEmpty() && peer.Ms > 0
                              ? QString::number(ours.Ms / peer.Ms, 'f', 3)
                              : QStringLiteral("-");
    std::printf("  %8d %9.1f | %9s %7s %8s | %9s %7s %8s | %8s %12.2f\n", tree.Images, tree.Bytes / 1e6,
                qPrintable(Shown(ours, "ms")), qPrintable(Shown(ours, "heap")),
                qPrintable(Shown(ours, "peak")), qPrintable(Shown(peer, "ms")),
                qPrintable(Shown(peer, "heap")), qPrintable(Shown(peer, "peak")), qPrintable(ratio),
                ours.Ms * 1000 / tree.Images);
    for (const Figures* f : {&ours, &peer})
      if (!f->Failure.isEmpty())
        std::printf("    %s refused %d images: %s\n", f == &ours ? "ours" : "libgpod", tree.Images,
                    qPrintable(f->Failure));
  }
#else
  (void)trees;
  std::printf("\nThe parse probes are not built: no comparison with the libgpod peer.\n");
#endif
}

void ManyRecords(const Tree& tree) {
#ifdef SNAPWICK_PARSE_PEERS
  std::printf("\nOne photo with %d data objects of %d bytes (%.1f MB), one parse per process on one core.\n",
              kSmallRecords, kSmallRecordBytes, tree.Bytes / 1e6);
  std::printf("Aim: time and memory in proportion to the file: at most 4 bytes of heap per byte read.\n");
  std::printf("  %8s | %9s %12s %12s %8s\n", "reader", "ms", "ns/record", "heap B/rec", "peak MB");
  for (const auto& [name, probe] :
       {std::pair{"ours", PHOTODB_PARSE_PROBE}, std::pair{"libgpod", GPOD_PARSE_PROBE}}) {
    const Figures f = Probe(probe, tree);
    if (!f.Failure.isEmpty()) {
      std::printf("  %8s | refused: %s\n", name, qPrintable(f.Failure));
      continue;
    }
    std::printf("  %8s | %9.1f %12.1f %12.1f %8.1f\n", name, f.Ms, f.Ms * 1e6 / kSmallRecords,
                f.HeapPerImage / kSmallRecords, f.PeakMB);
  }
#else
  (void)tree;
#endif
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTemporaryDir work;
  StandInApp stand{FolderItem(work.filePath(QStringLiteral("data")))};
  SetApp(&stand);
  std::vector<Tree> trees;
  for (int images : kSizes)
    trees.push_back(WriteTree(work.path(), images));
  const Tree manyRecords = WriteManyRecordsTree(work.path());
  Volumes::Register(manyRecords.Root);
  benchmark::RegisterBenchmark("Parse/OnePhoto2.8MRecords", ParseInProcess, &manyRecords)
      ->Unit(benchmark::kMillisecond);
  for (const Tree& tree : trees) {
    Volumes::Register(tree.Root);
    benchmark::RegisterBenchmark(QStringLiteral("Parse/%1").arg(tree.Images).toStdString().c_str(),
                                 ParseInProcess, &tree)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  SideBySide(trees);
  ManyRecords(manyRecords);
  benchmark::Shutdown();
  SetApp(nullptr);
  return 0;
}
