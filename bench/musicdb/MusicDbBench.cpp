// Reading a music database of 20,000 tracks, plain and compressed, through the
// device object as the program does (local copy, read, binding), beside libgpod
// reading the same files; binding a 30,000-item master playlist; and hostile
// databases, each with the peak memory of the process. Then, side by side on
// one core in turns: the whole musicdb_dump command against libgpod's parse
// alone, and the heap each reader's tree holds per track.
#include <AppServices.h>
#include <BinaryStream.h>
#include <ListContainerHeader.h>
#include <MusicDatabase.h>
#include <MusicDbFixture.h>
#include <PlaylistList.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <TrackList.h>
#include <TrackListContainer.h>
#include <Volumes.h>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <gpod/itdb.h>
#include <iPod.h>
#include <iTunesCDBRoot.h>
#include <malloc.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QString kTrees = QStringLiteral(SNAPWICK_MUSIC_BENCH_TREES);

// The 20,000-track databases, written by libgpod on the first run that needs
// them, and again only when the fixture writer has changed since: writing
// them takes libgpod many seconds.
bool WriteTrees() {
  const QString oracle = kTrees + QStringLiteral("/compressed/oracle.json");
  const QFileInfo writer(QStringLiteral(GPOD_MUSIC_FIXTURE));
  if (QFileInfo::exists(oracle) && QFileInfo(oracle).lastModified() >= writer.lastModified()) return true;
  std::fprintf(stderr, "libgpod writes the 20,000-track databases into %s, kept for later runs\n",
               qPrintable(kTrees));
  QDir(kTrees).removeRecursively();
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TZ"), QStringLiteral("UTC"));
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  process.start(writer.filePath(),
                {QStringLiteral("write"), QStringLiteral("many"), kTrees, QStringLiteral("20000")});
  return process.waitForFinished(-1) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0 && QFileInfo::exists(oracle);
}

// The folder of one form of the 20,000-track database; empty when it cannot be written.
QString Tree(const char* form) {
  static const bool written = WriteTrees();
  return written ? kTrees + QLatin1Char('/') + QLatin1String(form) : QString();
}

long ResidentKilobytes() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// How far one run of `run` raises the resident memory above where it started:
// measured in a child process, so earlier benchmarks' peaks do not hide it.
template <class Run> double PeakGrowthMegabytes(Run run) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    const long before = ResidentKilobytes();
    run();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const long growth = usage.ru_maxrss - before;
    _exit(write(pipeEnds[1], &growth, sizeof growth) == sizeof growth ? 0 : 1);
  }
  close(pipeEnds[1]);
  long growth = -1024;
  if (read(pipeEnds[0], &growth, sizeof growth) != sizeof growth) growth = -1024;
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return growth / 1024.0;
}

// A data folder for the local copies and the tree as a registered volume.
struct Device {
  explicit Device(const QString& tree) : _tree(tree), _app(FolderItem(_data.path())) {
    SetApp(&_app);
    Volumes::Register(tree);
    Object = iPod::CreateiPod(FolderItem(tree));
  }
  ~Device() {
    Volumes::Unregister(_tree);
    SetApp(nullptr);
  }
  std::shared_ptr<iPod> Object;

private:
  QString _tree;
  QTemporaryDir _data;
  StandInApp _app;
};

void OursThroughTheDevice(benchmark::State& state, const char* form) {
  const QString tree = Tree(form);
  if (tree.isEmpty()) {
    state.SkipWithError("the fixture writer failed");
    return;
  }
  Device device(tree);
  const auto parse = [&] {
    MusicDatabase music(device.Object);
    music.Parse();
    return music.TracksList->ReturnAllTracks().size();
  };
  std::size_t tracks = 0;
  for (auto _ : state)
    tracks = parse();
  state.counters["tracks"] = static_cast<double>(tracks);
  state.counters["peak_growth_MB"] = PeakGrowthMegabytes(parse);
}

void LibgpodPeer(benchmark::State& state, const char* form) {
  if (Tree(form).isEmpty()) {
    state.SkipWithError("the fixture writer failed");
    return;
  }
  const QByteArray tree = QFile::encodeName(Tree(form));
  std::size_t tracks = 0;
  for (auto _ : state) {
    Itdb_iTunesDB* db = itdb_parse(tree.constData(), nullptr);
    tracks = db ? g_list_length(db->tracks) : 0;
    if (db) itdb_free(db);
  }
  state.counters["tracks"] = static_cast<double>(tracks);
}

void BindLargeMaster(benchmark::State& state) {
  StandInApp app(FolderItem(QDir::tempPath()));
  SetApp(&app);
  const QByteArray bytes = MusicDbFixture::LargeDatabase(30000, 0);
  iTunesDBRoot root;
  BinaryStream stream(bytes);
  stream.LittleEndian = true;
  root.Read(nullptr, stream);
  const auto tracks = std::dynamic_pointer_cast<TrackListContainer>(
                          root.GetChildSection(GlobalEnums::MHSDSectionType::Tracks)->GetListContainer())
                          ->GetTrackList();
  std::shared_ptr<iTunesDBRoot> copy;
  for (auto _ : state) {
    state.PauseTiming();
    // A fresh list each time (binding again adds nothing); the last one goes untimed.
    copy = std::make_shared<iTunesDBRoot>();
    BinaryStream again(bytes);
    again.LittleEndian = true;
    copy->Read(nullptr, again);
    const auto list = copy->GetPlaylistList();
    state.ResumeTiming();
    list->ResolveTracks(tracks.get());
  }
  state.counters["items"] = 30000;
  SetApp(nullptr);
}

// A compressed root whose block inflates to `zeros` zero bytes.
QByteArray ZlibBomb(std::int64_t zeros) {
  QByteArray header = MusicDbFixture::Mhbd({});
  const QByteArray bomb = qCompress(QByteArray(zeros, '\0'), 9).mid(4);
  qToLittleEndian(static_cast<std::int32_t>(header.size() + bomb.size()), header.data() + 8);
  return header + bomb;
}

QByteArray HostileInput(int which) {
  using namespace MusicDbFixture;
  switch (which) {
  case 0:
    return ZlibBomb(64 << 20); // 64 KB
  case 1:
    return ZlibBomb(iTunesDBRoot::kMaxDatabaseBytes + (16 << 20)); // past the inflation limit
  default:                                                         // every count 0x7FFFFFFF, in 2 KB
    return Mhbd(
        {Mhsd(1, Mhlt({Mhit({.Id = 1}, {MenuIndex(1, {1}, 0x7FFFFFFF)}, 388, 0x7FFFFFFF)}, 0x7FFFFFFF) +
                     QByteArray(2048, '\x55'))});
  }
}

void Hostile(benchmark::State& state) {
  StandInApp app(FolderItem(QDir::tempPath()));
  SetApp(&app);
  const QByteArray bytes = HostileInput(static_cast<int>(state.range(0)));
  const auto read = [&] {
    BinaryStream stream(bytes);
    stream.LittleEndian = true;
    std::shared_ptr<iTunesDBRoot> root =
        state.range(0) < 2 ? std::make_shared<iTunesCDBRoot>() : std::make_shared<iTunesDBRoot>();
    root->Read(nullptr, stream);
    return root->ChildSections().size();
  };
  for (auto _ : state)
    benchmark::DoNotOptimize(read());
  state.counters["input_KB"] = bytes.size() / 1024.0;
  state.counters["peak_growth_MB"] = PeakGrowthMegabytes(read);
  SetApp(nullptr);
}

// Side by side, in child processes pinned to the core the benchmark runs on.
constexpr int kTurns = 5;
constexpr int kTracks = 20000;

void PinToThisCore() {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
}

double ProcessorMs(const rusage& usage) {
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

double ProcessorMsNow() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The processor time of the whole musicdb_dump command on `tree`, its output
// thrown away; negative when it failed.
double DumpMs(const QString& tree) {
  const QByteArray path = QFile::encodeName(tree);
  const pid_t child = fork();
  if (child == 0) {
    PinToThisCore();
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    execl(MUSICDB_DUMP, MUSICDB_DUMP, path.constData(), static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return ProcessorMs(usage);
}

struct PeerFigures {
  double Ms = -1;
  double HeapPerTrack = -1;
};

// What `measure` finds in a child process pinned to this core, handed back through a pipe.
template <class Measure> PeerFigures InChild(Measure measure) {
  int pipeEnds[2];
  PeerFigures figures;
  if (pipe(pipeEnds) != 0) return figures;
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    PinToThisCore();
    const PeerFigures found = measure();
    _exit(write(pipeEnds[1], &found, sizeof found) == sizeof found ? 0 : 1);
  }
  close(pipeEnds[1]);
  if (read(pipeEnds[0], &figures, sizeof figures) != sizeof figures) figures = {};
  close(pipeEnds[0]);
  waitpid(child, nullptr, 0);
  return figures;
}

// libgpod's parse alone: processor time and the heap its database holds per track.
PeerFigures LibgpodParse(const QString& tree) {
  return InChild([&] {
    const QByteArray path = QFile::encodeName(tree);
    const std::size_t heap = mallinfo2().uordblks;
    const double start = ProcessorMsNow();
    Itdb_iTunesDB* db = itdb_parse(path.constData(), nullptr);
    PeerFigures found{ProcessorMsNow() - start, -1};
    if (!db || g_list_length(db->tracks) != kTracks) return PeerFigures{};
    found.HeapPerTrack = double(mallinfo2().uordblks - heap) / kTracks;
    itdb_free(db);
    return found;
  });
}

// Our read through the device as the program does it: the heap its tree holds per track.
PeerFigures OurTree(const QString& tree) {
  return InChild([&] {
    Device device(tree);
    const std::size_t heap = mallinfo2().uordblks;
    const double start = ProcessorMsNow();
    MusicDatabase music(device.Object);
    music.Parse();
    PeerFigures found{ProcessorMsNow() - start, -1};
    if (!music.TracksList || music.TracksList->ReturnAllTracks().size() != kTracks) return PeerFigures{};
    found.HeapPerTrack = double(mallinfo2().uordblks - heap) / kTracks;
    return found;
  });
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? -1 : values[values.size() / 2];
}

void SideBySide() {
  double load[3] = {};
  getloadavg(load, 3);
  std::printf(
      "\n%d tracks written by libgpod, one core, %d turns taken in turn; load average %.1f %.1f %.1f.\n",
      kTracks, kTurns, load[0], load[1], load[2]);
  std::printf(
      "Processor ms, median of the turns (fastest). Aim: the whole musicdb_dump below libgpod's parse; "
      "under 1 KB of tree per track.\n");
  std::printf("  %10s | %17s %17s %17s | %9s | %11s %11s\n", "form", "musicdb_dump ms", "our read ms",
              "libgpod parse ms", "dump/gpod", "our B/track", "gpod B/trk");
  for (const char* form : {"plain", "compressed"}) {
    const QString tree = Tree(form);
    if (tree.isEmpty()) continue;
    std::vector<double> dump, ours, peer;
    PeerFigures ourHeap, peerHeap;
    for (int turn = 0; turn < kTurns; ++turn) {
      dump.push_back(DumpMs(tree));
      ourHeap = OurTree(tree);
      ours.push_back(ourHeap.Ms);
      peerHeap = LibgpodParse(tree);
      peer.push_back(peerHeap.Ms);
    }
    const auto shown = [](const std::vector<double>& v) {
      return QStringLiteral("%1 (%2)")
          .arg(Median(v), 0, 'f', 1)
          .arg(*std::min_element(v.begin(), v.end()), 0, 'f', 1);
    };
    std::printf("  %10s | %17s %17s %17s | %9.2f | %11.0f %11.0f\n", form, qPrintable(shown(dump)),
                qPrintable(shown(ours)), qPrintable(shown(peer)), Median(dump) / Median(peer),
                ourHeap.HeapPerTrack, peerHeap.HeapPerTrack);
  }
  getloadavg(load, 3);
  std::printf("Load average after: %.1f %.1f %.1f.\n", load[0], load[1], load[2]);
}

} // namespace

BENCHMARK_CAPTURE(OursThroughTheDevice, plain_20000, "plain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibgpodPeer, plain_20000, "plain")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(OursThroughTheDevice, compressed_20000, "compressed")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(LibgpodPeer, compressed_20000, "compressed")->Unit(benchmark::kMillisecond);
BENCHMARK(BindLargeMaster)->Unit(benchmark::kMillisecond);
// 0: a 64 KB zlib bomb, 1: a bomb past the inflation limit, 2: counts of 0x7FFFFFFF in 2 KB.
BENCHMARK(Hostile)->Arg(2)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("snapwick.musicdb.warning=false"));
  qputenv("TZ", "UTC");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  SideBySide();
  benchmark::Shutdown();
  return 0;
}
