// What a device file's open costs: through a volume's file system, which
// checks the mount it was found on first (the mount table, the root folder)
// and where the opened file lies after, beside the open by the volume's name
// and the bare open of the same file; and the look at the mount table that
// the copy makes every few dozen milliseconds.

#include "RegularDeviceFile.h"
#include "StandardFileSystem.h"
#include "Volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

struct Volume {
  Volume() {
    QDir().mkpath(root + QStringLiteral("/Photos/Thumbs"));
    QFile file(root + QStringLiteral("/Photos/Thumbs/F1067_1.ithmb"));
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray(4096, 'x'));
    file.close();
    Volumes::Register(root);
    files = std::make_shared<StandardFileSystem>(
        FolderItem(root), QStringLiteral("IPod"), QStringLiteral("ipod_control:iTunes:"),
        QStringLiteral("ipod_control:"), QStringLiteral("ipod_control:Artwork:"), QStringLiteral("Photos:"));
  }
  ~Volume() { Volumes::Unregister(root); }

  QTemporaryDir dir;
  QString root = dir.filePath(QStringLiteral("IPOD"));
  std::shared_ptr<StandardFileSystem> files;
};

void BM_OpenThroughTheBoundVolume(benchmark::State& state) {
  Volume volume;
  const QString path = volume.files->DriveLetter + QStringLiteral(":Photos:Thumbs:F1067_1.ithmb");
  for (auto _ : state)
    benchmark::DoNotOptimize(volume.files->OpenInPlace(path, 4096));
}
BENCHMARK(BM_OpenThroughTheBoundVolume);

// The name looked up in the volume table at each open, as before devices were bound.
void BM_OpenByName(benchmark::State& state) {
  Volume volume;
  const QString path = volume.files->DriveLetter + QStringLiteral(":Photos:Thumbs:F1067_1.ithmb");
  for (auto _ : state)
    benchmark::DoNotOptimize(RegularDeviceFile(Volumes::Resolve(path).NativePath(), path).HandOver(4096));
}
BENCHMARK(BM_OpenByName);

void BM_BareOpen(benchmark::State& state) {
  Volume volume;
  const QString native = volume.root + QStringLiteral("/Photos/Thumbs/F1067_1.ithmb");
  for (auto _ : state)
    benchmark::DoNotOptimize(RegularDeviceFile(native, native).HandOver(4096));
}
BENCHMARK(BM_BareOpen);

void BM_IsAttached(benchmark::State& state) {
  Volume volume;
  for (auto _ : state)
    benchmark::DoNotOptimize(volume.files->Attached());
}
BENCHMARK(BM_IsAttached);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Volumes::SetMediaRoots({});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
