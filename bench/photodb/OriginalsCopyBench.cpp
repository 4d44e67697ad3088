// A copy of a device that keeps each photo as a full-resolution original in a
// file of its own: the time per photo from the first photo to the counts on
// the disk, and the most descriptors the process held open at once, for the
// copy on the caller's thread (as the headless exporter runs it) and on a
// fiber (as the export page runs it).
//   bench_photodb_originals [--benchmark_...]
// SNAPWICK_BENCH_ORIGINALS (5000) sets the number of originals.
#include "OriginalsTree.h"

#include <AppServices.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <PhotoExportRun.h>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <Thread.h>
#include <ThreadStart.h>
#include <Volumes.h>
#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <dirent.h>
#include <iPod.h>
#include <thread>

namespace {

constexpr int kSide = 64; // tiny originals: the cost lies in the files, not the pixels

int Originals() {
  bool ok = false;
  const int count = qEnvironmentVariableIntValue("SNAPWICK_BENCH_ORIGINALS", &ok);
  return ok && count > 0 ? count : 5000;
}

QTemporaryDir& Work() {
  static QTemporaryDir work;
  return work;
}

QString Device() {
  return Work().filePath(QStringLiteral("POD"));
}

// The descriptors this process holds now, the one that reads them not counted.
int OpenDescriptors() {
  DIR* folder = ::opendir("/proc/self/fd");
  if (!folder) return -1;
  int count = 0;
  while (const dirent* entry = ::readdir(folder))
    count += entry->d_name[0] != '.';
  ::closedir(folder);
  return count - 1;
}

// Counts the open descriptors every millisecond while it lives; the most it saw.
class DescriptorSampler {
public:
  DescriptorSampler() : _thread(platform::StartThread("descriptor sampler", [this] { Sample(); })) {}
  ~DescriptorSampler() { Stop(); }
  // -1 where the system would not start its thread.
  int Stop() {
    _stop = true;
    if (!_thread.joinable()) return -1;
    _thread.join();
    return _peak;
  }

private:
  void Sample() {
    while (!_stop) {
      _peak = std::max(_peak.load(), OpenDescriptors());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  std::atomic<bool> _stop{false};
  std::atomic<int> _peak{0};
  std::thread _thread;
};

// One whole copy into a new folder: photos written, or -1 when it did not end.
std::int64_t Copy(const QString& destination, bool onFiber) {
  QDir().mkpath(destination);
  const auto device = iPod::CreateiPod(FolderItem(Device()));
  const auto& all = device->Photos()->Albums();
  std::int64_t written = -1;
  const auto copy = [&] {
    PhotoExportRun run({all.begin() + 1, all.end()}, FolderItem(destination), {});
    run.Run();
    run.Finish();
    written = run.Written();
  };
  if (!onFiber) {
    copy();
    return written;
  }
  // An event loop as the program's: the fiber goes on as soon as what it waits for is there.
  QEventLoop loop;
  Thread fiber([&] {
    copy();
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  fiber.Run();
  loop.exec();
  return written;
}

void CopyOriginals(benchmark::State& state, bool onFiber) {
  int run = 0;
  const QString prefix = Work().filePath(onFiber ? QStringLiteral("fiber") : QStringLiteral("caller"));
  std::int64_t written = 0;
  double seconds = 0;
  for (auto _ : state) {
    QElapsedTimer timer;
    timer.start();
    written = Copy(prefix + QString::number(run++), onFiber);
    const double took = double(timer.nsecsElapsed()) / 1e9;
    seconds += took;
    state.SetIterationTime(took);
    if (written != Originals()) state.SkipWithError("not every original was copied");
  }
  // Once more, untimed, with the descriptors counted beside it.
  DescriptorSampler sampler;
  Copy(prefix + QStringLiteral("-sampled"), onFiber);
  state.counters["photos"] = double(written);
  state.counters["ms_per_photo"] = seconds * 1e3 / (double(Originals()) * double(state.iterations()));
  if (const int peak = sampler.Stop(); peak >= 0)
    state.counters["peak_descriptors"] = peak;
  else
    state.SetLabel("descriptors not counted: the system would not start the sampler's thread");
}

} // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv); // the originals are painted
  StandInApp services(FolderItem(Work().filePath(QStringLiteral("data"))));
  SetApp(&services);
  if (!WriteOriginalsTree(Device(), Originals(), kSide, kSide, Originals())) return 1;
  Volumes::Register(Device());
  benchmark::RegisterBenchmark("CopyOriginals/caller", CopyOriginals, false)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(3);
  benchmark::RegisterBenchmark("CopyOriginals/fiber", CopyOriginals, true)
      ->Unit(benchmark::kMillisecond)
      ->UseManualTime()
      ->Iterations(3);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  Volumes::Unregister(Device());
  SetApp(nullptr);
  return 0;
}
