// Photos per second of decode + JPEG against JPEG encoding alone of the same
// pixels, per pixel layout; then, when the tools are built, the product's
// exporter against the libgpod peer on generated 200-photo databases.
#include "ArtworkHelper.h"
#include "BinaryStream.h"
#include "PeerComparison.h"
#include "Picture.h"
#include "RenditionMaker.h"

#include <QGuiApplication>
#include <QMap>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

struct Case {
  const char* name;
  Layout layout;
  int width;
  int height;
};

const Case kCases[] = {
    {"ImageFile_640x480", Layout::ImageFile, 640, 480},
    {"RGB555_640x480", Layout::RGB555, 640, 480},
    {"YUV422_720x480", Layout::YUV422Interlaced, 720, 480},
    {"YUV420_720x480", Layout::YUV420Planar, 720, 480},
    {"RGB565_384x384", Layout::RGB565, 384, 384},
};

constexpr int kRenditions = 8;
constexpr int kRepetitions = 5;

std::shared_ptr<Picture> DecodeOne(const Case& c, const QByteArray& bytes) {
  BinaryStream stream(bytes);
  switch (c.layout) {
  case Layout::ImageFile:
    return ArtworkHelper::String1081RGB555ToPicture(bytes);
  case Layout::RGB555:
    return ArtworkHelper::String3008RGB555ToPicture(stream, c.width, c.height);
  case Layout::YUV422Interlaced:
    return ArtworkHelper::String1019ToPicture(stream, c.width, c.height);
  case Layout::YUV420Planar:
    return ArtworkHelper::String1067ToPicture(stream, c.width, c.height);
  case Layout::RGB565:
    return ArtworkHelper::RGB565ToPicture(bytes, c.width, c.height, false);
  }
  return nullptr;
}

std::vector<QByteArray> Renditions(const Case& c) {
  std::vector<QByteArray> out;
  for (int i = 0; i < kRenditions; ++i)
    out.push_back(MakeRendition(SyntheticPhoto(c.width, c.height, i + 1), c.layout));
  return out;
}

void DecodeAndJpeg(benchmark::State& state, const Case& c, const FolderItem& file) {
  const auto renditions = Renditions(c);
  std::size_t i = 0;
  for (auto _ : state) {
    auto picture = DecodeOne(c, renditions[i++ % renditions.size()]);
    if (!picture || !picture->SaveAsJPEG(file)) state.SkipWithError("decode or save failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void DecodeOnly(benchmark::State& state, const Case& c) {
  const auto renditions = Renditions(c);
  std::size_t i = 0;
  for (auto _ : state)
    benchmark::DoNotOptimize(DecodeOne(c, renditions[i++ % renditions.size()]));
  state.SetItemsProcessed(state.iterations());
}

void JpegAlone(benchmark::State& state, const Case& c, const FolderItem& file) {
  std::vector<std::shared_ptr<Picture>> pictures;
  for (const QByteArray& bytes : Renditions(c))
    pictures.push_back(DecodeOne(c, bytes));
  std::size_t i = 0;
  for (auto _ : state)
    if (!pictures[i++ % pictures.size()]->SaveAsJPEG(file)) state.SkipWithError("save failed");
  state.SetItemsProcessed(state.iterations());
}

// Keeps each run's time per photo for the ratios printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
  struct Times {
    double cpu = 0;
    double real = 0;
  };
  QMap<QString, Times> PerPhoto;
  void ReportRuns(const std::vector<Run>& runs) override {
    // The fastest repetition: on a shared machine the others measure the neighbours.
    for (const Run& run : runs) {
      if (run.error_occurred || run.iterations <= 0 || run.run_type != Run::RT_Iteration) continue;
      const QString name = QString::fromStdString(run.run_name.function_name);
      const Times times{run.cpu_accumulated_time / run.iterations,
                        run.real_accumulated_time / run.iterations};
      if (!PerPhoto.contains(name)) PerPhoto[name] = times;
      PerPhoto[name].cpu = std::min(PerPhoto[name].cpu, times.cpu);
      PerPhoto[name].real = std::min(PerPhoto[name].real, times.real);
    }
    ConsoleReporter::ReportRuns(runs);
  }
};

// JPEG alone includes the save the export makes (temporary file, sync, rename),
// so wall-clock and processor-time ratios differ; both are shown.
void PrintRatios(const RatioReporter& reporter) {
  std::printf("\nDecode + JPEG against JPEG alone (target below 1.25 for the raw layouts):\n");
  std::printf("  %-20s %10s %10s %14s %14s\n", "layout", "cpu ratio", "wall ratio", "decode ns/px",
              "photos/s wall");
  for (const Case& c : kCases) {
    const auto both = reporter.PerPhoto.value(QStringLiteral("DecodeAndJpeg/") + c.name);
    const auto jpeg = reporter.PerPhoto.value(QStringLiteral("JpegAlone/") + c.name);
    const auto decode = reporter.PerPhoto.value(QStringLiteral("DecodeOnly/") + c.name);
    if (both.cpu > 0 && jpeg.cpu > 0)
      std::printf("  %-20s %10.3f %10.3f %14.2f %14.0f\n", c.name, both.cpu / jpeg.cpu, both.real / jpeg.real,
                  decode.cpu * 1e9 / (double(c.width) * c.height), 1 / both.real);
  }
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv); // the synthetic photos are painted
  QTemporaryDir dir;
  const FolderItem file(dir.filePath(QStringLiteral("out.jpg")));
  for (const Case& c : kCases) {
    benchmark::RegisterBenchmark((std::string("DecodeAndJpeg/") + c.name).c_str(), DecodeAndJpeg, c, file)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark((std::string("DecodeOnly/") + c.name).c_str(), DecodeOnly, c)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions);
    benchmark::RegisterBenchmark((std::string("JpegAlone/") + c.name).c_str(), JpegAlone, c, file)
        ->Unit(benchmark::kMillisecond)
        ->Repetitions(kRepetitions);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  PrintRatios(reporter);
  ComparePeers(dir.path());
  benchmark::Shutdown();
  return 0;
}
