// What a device file's open costs: through a volume's file system, which
// checks the mount it was found on first and where the opened file lies after,
// beside the open by the volume's name and the bare open of the same file; and
// the look at the device's attachment that the copy makes every few dozen
// milliseconds. Each is measured with 20, 520 and 2,020 mounts in the mount
// table. The processor time of a copy's opens while mounts come and go is
// measured with 20 and 2,020 mounts, one change before each of 600 opens
// against none, for each way the volume can be told from another (the
// kernel's lasting mount number, a watch, the volume's own identity). The
// volume is a tmpfs mounted under a media root, and the other mounts are small
// tmpfs mounts beside it, all in a private mount namespace that the benchmark
// enters first (where the kernel refuses one, it runs with the machine's
// mounts and says so).

#include "HeldDescriptor.h"
#include "RegularDeviceFile.h"
#include "StandardFileSystem.h"
#include "Volumes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace {

bool WriteProcFile(const char* path, const QByteArray& text) {
  QFile file(QString::fromLatin1(path));
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.flush();
}

// A mount namespace of this process's own (and a user namespace where it is
// not root); empty when it worked, else why not.
QString EnterPrivateMounts() {
  const uid_t uid = ::geteuid();
  const gid_t gid = ::getegid();
  if (::unshare(uid == 0 ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return QStringLiteral("unshare: ") + QString::fromLocal8Bit(std::strerror(errno));
  if (uid != 0 && (!WriteProcFile("/proc/self/setgroups", "deny") ||
                   !WriteProcFile("/proc/self/uid_map", "0 " + QByteArray::number(uid) + " 1") ||
                   !WriteProcFile("/proc/self/gid_map", "0 " + QByteArray::number(gid) + " 1")))
    return QStringLiteral("the user namespace's id maps could not be written");
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return QStringLiteral("making the mounts private: ") + QString::fromLocal8Bit(std::strerror(errno));
  return {};
}

int MountsNow() {
  QFile table(QStringLiteral("/proc/self/mountinfo"));
  if (!table.open(QIODevice::ReadOnly)) return 0;
  return static_cast<int>(table.readAll().count('\n'));
}

bool MountTmpfs(const QString& where) {
  return QDir().mkpath(where) &&
         ::mount("bench", QFile::encodeName(where).constData(), "tmpfs", 0, "size=64k") == 0;
}

// The folders of the namespace: a media root holding the volume, and the
// mounts made to fill the table.
struct Mounts {
  QTemporaryDir dir;
  QString media = dir.filePath(QStringLiteral("media"));
  QString volume = media + QStringLiteral("/IPOD");
  QStringList filling;
  bool can = false;

  // The mounts go before their folders.
  ~Mounts() {
    for (qsizetype i = filling.size() - 1; i >= 0; --i)
      ::umount2(QFile::encodeName(filling[i]).constData(), MNT_DETACH);
    if (can) ::umount2(QFile::encodeName(volume).constData(), MNT_DETACH);
  }

  // As many mounts in the table as `count` where it can; the number there is.
  int Fill(int count) {
    if (!can) return MountsNow();
    while (MountsNow() < count) {
      const QString where = dir.filePath(QStringLiteral("fill/%1").arg(filling.size()));
      if (!MountTmpfs(where)) break;
      filling << where;
    }
    while (MountsNow() > count && !filling.isEmpty()) {
      if (::umount2(QFile::encodeName(filling.last()).constData(), MNT_DETACH) != 0) break;
      filling.removeLast();
    }
    return MountsNow();
  }
};

// The file at `native` opened as the program opens a device file, without
// the look at the volume first: the open that does not wait, the look at what
// was opened, the hand-over for reads.
std::shared_ptr<const ReadOnlyFile> OpenByPath(const QString& native, const QString& shown) {
  HeldDescriptor file(
      ::open(QFile::encodeName(native).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat facts {};
  if (!file.IsValid() || ::fstat(file.Get(), &facts) != 0 || !S_ISREG(facts.st_mode))
    throw RegularDeviceFile::Unreadable(shown, errno);
  return RegularDeviceFile(std::move(file), static_cast<std::uint64_t>(facts.st_size), native, shown)
      .HandOver(4096);
}

Mounts& TheMounts() {
  static Mounts mounts;
  return mounts;
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  file.open(QIODevice::WriteOnly);
  file.write(bytes);
}

struct Volume {
  explicit Volume(benchmark::State& state) {
    state.counters["mounts"] = TheMounts().Fill(static_cast<int>(state.range(0)));
    WriteFile(root + QStringLiteral("/Photos/Thumbs/F1067_1.ithmb"), QByteArray(4096, 'x'));
    // What tells the volume where only its own identity can.
    WriteFile(root + QStringLiteral("/iPod_Control/Device/SysInfo"),
              "ModelNumStr: xA623\npszSerialNumber: 8K1234ABCDE\n" + QByteArray(2048, '#'));
    // Without a namespace of its own, the volume is a registered folder.
    if (!TheMounts().can) Volumes::Register(root);
    files = std::make_shared<StandardFileSystem>(
        FolderItem(root), QStringLiteral("IPod"), QStringLiteral("ipod_control:iTunes:"),
        QStringLiteral("ipod_control:"), QStringLiteral("ipod_control:Artwork:"), QStringLiteral("Photos:"));
  }
  ~Volume() { Volumes::Unregister(root); }

  QString root = TheMounts().volume;
  std::shared_ptr<StandardFileSystem> files;
};

void MountCounts(benchmark::internal::Benchmark* bench) {
  bench->Arg(20)->Arg(520)->Arg(2020);
}

void BM_OpenThroughTheBoundVolume(benchmark::State& state) {
  Volume volume(state);
  const QString path = volume.files->DriveLetter + QStringLiteral(":Photos:Thumbs:F1067_1.ithmb");
  for (auto _ : state)
    benchmark::DoNotOptimize(volume.files->OpenInPlace(path, 4096));
}
BENCHMARK(BM_OpenThroughTheBoundVolume)->Apply(MountCounts);

// The name looked up in the volume table at each open, as before devices were bound.
void BM_OpenByName(benchmark::State& state) {
  Volume volume(state);
  const QString path = volume.files->DriveLetter + QStringLiteral(":Photos:Thumbs:F1067_1.ithmb");
  for (auto _ : state)
    benchmark::DoNotOptimize(OpenByPath(Volumes::Resolve(path).NativePath(), path));
}
BENCHMARK(BM_OpenByName)->Apply(MountCounts);

void BM_BareOpen(benchmark::State& state) {
  Volume volume(state);
  const QString native = volume.root + QStringLiteral("/Photos/Thumbs/F1067_1.ithmb");
  for (auto _ : state)
    benchmark::DoNotOptimize(OpenByPath(native, native));
}
BENCHMARK(BM_BareOpen)->Apply(MountCounts);

void BM_IsAttached(benchmark::State& state) {
  Volume volume(state);
  for (auto _ : state)
    benchmark::DoNotOptimize(volume.files->Attached());
}
BENCHMARK(BM_IsAttached)->Apply(MountCounts);

double ThreadCpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Another program that mounts and unmounts: on a thread of its own, whose
// processor time is not the copy's, one change of the table (a mount made
// where none is, else the one there taken away) each time it is asked, and
// back before the next open. Without `changes` it is asked all the same and
// changes nothing, so that the copy's thread waits and wakes as often in both.
class Churn {
public:
  explicit Churn(bool changes) : _changes(changes), _thread([this] { Run(); }) {}
  ~Churn() {
    {
      const std::lock_guard lock(_mutex);
      _ending = true;
    }
    _wake.notify_all();
    _thread.join();
    if (_mounted) ::umount2(QFile::encodeName(_where).constData(), MNT_DETACH);
  }
  Churn(const Churn&) = delete;
  Churn& operator=(const Churn&) = delete;

  // One change, made before this returns.
  void Change() {
    std::unique_lock lock(_mutex);
    ++_asked;
    _wake.notify_all();
    _wake.wait(lock, [&] { return _made == _asked; });
  }

private:
  void Run() {
    std::unique_lock lock(_mutex);
    for (;;) {
      _wake.wait(lock, [&] { return _ending || _made < _asked; });
      if (_ending) return;
      if (_changes)
        _mounted =
            _mounted ? ::umount2(QFile::encodeName(_where).constData(), MNT_DETACH) != 0 : MountTmpfs(_where);
      ++_made;
      _wake.notify_all();
    }
  }

  QString _where = TheMounts().dir.filePath(QStringLiteral("churn"));
  bool _changes;
  bool _mounted = false;
  std::mutex _mutex;
  std::condition_variable _wake;
  std::uint64_t _asked = 0, _made = 0;
  bool _ending = false;
  std::thread _thread;
};

constexpr VolumeMount::Kernel kWays[] = {
    {},                   // the kernel's lasting mount numbers
    {false, true, true},  // a watch on the volume's folder
    {false, true, false}, // the volume's own identity
};

// Each iteration is one open of a 600-photo copy, with a change of the mount
// table by another program before it or none; the time is the processor time
// of the copy's thread in the open.
void BM_OpenWithMountChurn(benchmark::State& state) {
  VolumeMount::PretendKernel(kWays[state.range(2)]);
  {
    Volume volume(state);
    const QString path = volume.files->DriveLetter + QStringLiteral(":Photos:Thumbs:F1067_1.ithmb");
    const bool changes = state.range(1) != 0 && TheMounts().can;
    Churn churn(changes);
    for (auto _ : state) {
      churn.Change();
      const double before = ThreadCpuSeconds();
      benchmark::DoNotOptimize(volume.files->OpenInPlace(path, 4096));
      state.SetIterationTime(ThreadCpuSeconds() - before);
    }
    state.counters["changes"] = changes ? double(state.iterations()) : 0;
    state.counters["guard"] = double(volume.files->Volume()->GuardedBy());
  }
  VolumeMount::PretendKernel({});
}
BENCHMARK(BM_OpenWithMountChurn)
    ->ArgNames({"mounts", "churn", "way"})
    ->ArgsProduct({{20, 2020}, {0, 1}, {0, 1, 2}})
    ->Iterations(600)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
  const QString refused = EnterPrivateMounts();
  QCoreApplication app(argc, argv);
  Mounts& mounts = TheMounts();
  mounts.can = refused.isEmpty() && MountTmpfs(mounts.volume);
  if (!mounts.can)
    std::fprintf(stderr, "No mounts of its own (%s): the table holds the machine's %d mounts.\n",
                 qPrintable(refused.isEmpty() ? QStringLiteral("tmpfs refused") : refused), MountsNow());
  Volumes::SetMediaRoots(mounts.can ? QStringList{mounts.media} : QStringList{});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
