// Reading a music database of 20,000 tracks, plain and compressed, through the
// device object as the program does (local copy, read, binding), beside libgpod
// reading the same files; binding a 30,000-item master playlist; and hostile
// databases, each with the peak memory of the process.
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
#include <benchmark/benchmark.h>
#include <cstdio>
#include <gpod/itdb.h>
#include <iPod.h>
#include <iTunesCDBRoot.h>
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
  benchmark::Shutdown();
  return 0;
}
