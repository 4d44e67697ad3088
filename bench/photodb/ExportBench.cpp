// The export's work per photo, per layout, against TurboJPEG alone encoding the
// same pixels (both write the file under a temporary name and rename it); then,
// when the tools are built, whole exports side by side (PeerComparison).
//   bench_photodb_export [--benchmark_...]
// SNAPWICK_BENCH_PHOTOS (300) and SNAPWICK_BENCH_MEMORY_PHOTOS (10000) set the tree sizes.
#include "ArtworkPixels.h"
#include "AtomicFile.h"
#include "JpegCodec.h"
#include "PeerComparison.h"
#include "Picture.h"
#include "RenditionEncoder.h"
#include "RenditionMaker.h"

#include <QGuiApplication>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

using GlobalEnums::PixelFormat;

// Each case is registered twice, as "Export/" and "TurboJpegAlone/" followed by `name`, and
// PrintRatios finds both results by those names, so each name must differ from the others;
// `layout` chooses how the rendition is made and turned back into pixels, and `facts` is what the
// encoder is given.
struct Case {
  const char* name;
  Layout layout;
  RenditionFacts facts;
};

const Case kCases[] = {
    {"UYVY_1019_720x480", Layout::YUV422Interlaced, {PixelFormat::YUV422Interlaced, 720, 480, 1019}},
    {"I420_1067_720x480", Layout::YUV420Planar, {PixelFormat::YUV420Planar, 720, 480, 1067}},
    {"RGB555_3008_640x480", Layout::RGB555, {PixelFormat::RGB555, 640, 480, 3008}},
    {"RGB565_1087_384x384", Layout::RGB565, {PixelFormat::ImageFileData, 384, 384, 1087}},
    {"JPEG_640x480", Layout::ImageFile, {PixelFormat::ImageFileData, 640, 480, 1081}},
    {"Original_3264x2448", Layout::ImageFile, {PixelFormat::FullResolution, 3264, 2448, 1}},
};

// The iterations cycle through these renditions: the counter `i` picks `i % 4`, so the sixth
// iteration (i = 5) uses rendition 1.
constexpr int kRenditions = 4;
// RatioReporter keeps the fastest of these repetitions for each benchmark.
constexpr int kRepetitions = 5;

// Seeds 1 to 4 give four different synthetic photos of the case's size.
std::vector<QByteArray> Renditions(const Case& c) {
  std::vector<QByteArray> out;
  for (int i = 0; i < kRenditions; ++i)
    out.push_back(MakeRendition(SyntheticPhoto(c.facts.Width, c.facts.Height, unsigned(i + 1)), c.layout));
  return out;
}

// The pixels the decoders make of a rendition, for the encoder alone to start from.
QImage Pixels(const Case& c, const QByteArray& rendition) {
  // Image files are decoded through Picture; every other layout is converted by ArtworkPixels into
  // RGB32.
  if (c.layout == Layout::ImageFile) return Picture::FromData(rendition)->Image();
  QImage image(c.facts.Width, c.facts.Height, QImage::Format_RGB32);
  // Any layout not named here, which in kCases is only RGB565, is read as little-endian RGB565.
  const auto layout = c.layout == Layout::RGB555             ? ArtworkPixels::Layout::RGB555
                      : c.layout == Layout::YUV422Interlaced ? ArtworkPixels::Layout::YUV422Interlaced
                      : c.layout == Layout::YUV420Planar     ? ArtworkPixels::Layout::YUV420Planar
                                                             : ArtworkPixels::Layout::RGB565Little;
  // The row stride is given in pixels, not bytes: an RGB32 row of 720 pixels has 2880 bytes, and
  // 2880 / 4 = 720.
  ArtworkPixels::ToRgb(layout, reinterpret_cast<const std::uint8_t*>(rendition.constData()), c.facts.Width,
                       c.facts.Height, reinterpret_cast<QRgb*>(image.bits()), image.bytesPerLine() / 4,
                       false);
  return image;
}

// Both benchmarks write the same "out.jpg" in the shared folder on every iteration, through a
// temporary name that is then committed; false if either step fails.
bool Write(const FolderHandle& folder, const std::uint8_t* data, std::size_t size) {
  AtomicFile file(folder, QStringLiteral("out.jpg"));
  return file.Write(data, size, {}) && file.CommitInto(folder);
}

// What a worker does for a photo: rendition to JPEG file.
void Export(benchmark::State& state, const Case& c, const QString& path) {
  // The folder and the renditions are prepared before the loop, so only encoding and writing are
  // timed.
  const FolderHandle folder = FolderHandle::Open(FolderItem(path));
  const auto renditions = Renditions(c);
  RenditionEncoder encoder;
  std::size_t i = 0;
  for (auto _ : state) {
    QString why;
    // A failure marks the run as errored, and RatioReporter then leaves that run out.
    if (!encoder.Encode(c.facts, renditions[i++ % renditions.size()], &why) ||
        !Write(folder, encoder.Data(), encoder.Size()))
      state.SkipWithError(qPrintable(why));
  }
  // One photo per iteration, so the items-per-second rate reads as photos per second.
  state.SetItemsProcessed(state.iterations());
}

// The decoding of every rendition happens outside the timed loop: this side times only encoding
// the pixels and writing the file.
void TurboJpegAlone(benchmark::State& state, const Case& c, const QString& path) {
  const FolderHandle folder = FolderHandle::Open(FolderItem(path));
  std::vector<QImage> pictures;
  for (const QByteArray& rendition : Renditions(c))
    pictures.push_back(Pixels(c, rendition));
  JpegCodec codec;
  std::size_t i = 0;
  for (auto _ : state) {
    const QImage& p = pictures[i++ % pictures.size()];
    if (!codec.EncodeBgrx(p.constBits(), p.width(), int(p.bytesPerLine()), p.height(), nullptr) ||
        !Write(folder, codec.Data(), codec.Size()))
      state.SkipWithError("encode or write failed");
  }
  state.SetItemsProcessed(state.iterations());
}

// Keeps each run's time per photo for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  // Seconds per photo, from the accumulated time divided by the iterations.
  struct Times {
    double cpu = 0;
    double real = 0;
  };
  QMap<QString, Times> PerPhoto;
  void ReportRuns(const std::vector<Run>& runs) override {
    // The fastest repetition: on a shared machine the others measure the neighbours.
    for (const Run& run : runs) {
      // Aggregate rows such as the mean of the repetitions are skipped, as are errored or empty
      // runs.
      if (run.error_occurred || run.iterations <= 0 || run.run_type != Run::RT_Iteration) continue;
      const QString name = QString::fromStdString(run.run_name.function_name);
      const Times times{run.cpu_accumulated_time / run.iterations,
                        run.real_accumulated_time / run.iterations};
      // The first repetition seeds the entry; without it the zero-initialised Times would always
      // stay the minimum.
      if (!PerPhoto.contains(name)) PerPhoto[name] = times;
      PerPhoto[name].cpu = std::min(PerPhoto[name].cpu, times.cpu);
      PerPhoto[name].real = std::min(PerPhoto[name].real, times.real);
    }
    // The runs are still printed as usual.
    ConsoleReporter::ReportRuns(runs);
  }
};

// Processor time: on a shared machine wall-clock time measures the neighbours too.
void PrintRatios(const RatioReporter& reporter) {
  std::printf("\nPer photo, processor time of rendition to JPEG file against TurboJPEG alone encoding the\n"
              "decoded pixels (both write the file; aim: below 1.3):\n");
  std::printf("  %-22s %12s %12s %10s\n", "layout", "ours ms", "tj alone ms", "ratio");
  for (const Case& c : kCases) {
    // A missing name yields zero Times, which the check below skips.
    const auto ours = reporter.PerPhoto.value(QStringLiteral("Export/") + c.name);
    const auto alone = reporter.PerPhoto.value(QStringLiteral("TurboJpegAlone/") + c.name);
    // For example, 4.2 ms against 3.5 ms prints a ratio of 1.20.
    if (ours.cpu > 0 && alone.cpu > 0)
      std::printf("  %-22s %12.3f %12.3f %10.2f\n", c.name, ours.cpu * 1e3, alone.cpu * 1e3,
                  ours.cpu / alone.cpu);
  }
}

} // namespace

int main(int argc, char** argv) {
  // An offscreen platform is set only when the caller has not chosen one.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv); // the synthetic photos are painted
  // One temporary folder serves every benchmark and is removed when main returns.
  QTemporaryDir dir;
  const QString folder = dir.path();
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("Export/") + c.name).c_str(), Export, c, folder)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark((std::string("TurboJpegAlone/") + c.name).c_str(), TurboJpegAlone, c, folder)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions);
  }
  // Initialize runs after registration, so its command-line filters apply to these names.
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  // The reporter collects the times that PrintRatios reads after the run.
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  ComparePeers(dir.path());
  benchmark::Shutdown();
  return 0;
}
