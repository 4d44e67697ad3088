// The duplicate finder's figures, each measured side by side in one run:
//   - hostile sound: a WAV at 1 Hz (refused) and a sparse 8 GiB WAV (read):
//     time, bytes read and the process's peak memory;
//   - the fingerprint of a track of 4 minutes, WAV, FLAC and MP3, on one core;
//   - a library of 1,000 generated tracks searched with one worker and with
//     one per core, in interleaved rounds: the speedup against the cores;
//   - the time per track on one core against fpcalc (an independent
//     fingerprinter, at its default of 120 s) on the same files, interleaved
//     batch by batch, both pinned to the same core;
//   - libraries of 2,500 to 40,000 tracks whose files are missing: linear.
// The machine may be shared: every figure that others' work can inflate is
// the least of several interleaved runs, and the load average is printed with
// the figures.
#include "AudioFileReader.h"
#include "AudioFingerprint.h"
#include "AudioFixture.h"
#include "DuplicateFinder.h"
#include "FingerprintWorkers.h"
#include "LibraryFixture.h"
#include "ToolRun.h"
#include "iTunesClass.h"
#include "iTunesTrack.h"

#include <Exceptions.h>
#include <ProcessorCores.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <ctime>
#include <sched.h>
#include <sys/resource.h>

namespace {

constexpr int kSongs = 12;
constexpr int kLibraryTracks = 1000;
constexpr int kRounds = 3;
constexpr int kPeerTracks = 120; // every song in every format, ten times over
constexpr int kPeerBatch = 12;
const char* const kFormats[] = {"wav", "flac", "mp3"};
const char* const kKinds[] = {"WAV audio file", "FLAC audio file", "MPEG audio file"};

double ThreadCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

double PeakRssMegabytes() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024.0;
}

double Load() {
  double load[1] = {0};
  return ::getloadavg(load, 1) == 1 ? load[0] : -1;
}

// Twelve songs of 200 to 277 s, each as WAV, FLAC and MP3: tones that sweep
// and swell at a pace of their own, made once per run by sox and flac, alike
// on every run (sox's dither is seeded alike).
class Songs {
public:
  Songs() {
    QList<AudioFixture::Command> wavs, others;
    for (int k = 0; k < kSongs; ++k) {
      const QString wav = Path(k, "wav");
      wavs.append({QStringLiteral("sox"),
                   {"-R",
                    "-n",
                    "-r",
                    "44100",
                    "-c",
                    "2",
                    "-b",
                    "16",
                    wav,
                    "synth",
                    QString::number(Seconds(k)),
                    "sine",
                    QStringLiteral("%1-%2").arg(100 + 37 * k).arg(2000 + 113 * k),
                    "sine",
                    QStringLiteral("%1-%2").arg(3000 + 71 * k).arg(300 + 19 * k),
                    "sine",
                    QString::number(5000 + 211 * k),
                    "tremolo",
                    QString::number(2 + 0.3 * k),
                    "60",
                    "vol",
                    "0.3"}});
      others << AudioFixture::FlacCommand(wav, Path(k, "flac"))
             << AudioFixture::Mp3Command(wav, Path(k, "mp3"));
    }
    QString error;
    if (!AudioFixture::RunAll(wavs, &error) || !AudioFixture::RunAll(others, &error))
      qFatal("cannot make the benchmark's audio: %s", qPrintable(error));
  }
  static int Seconds(int song) { return 200 + 7 * song; }
  QString Path(int song, const char* format) const {
    return _dir.filePath(QStringLiteral("song%1.%2").arg(song).arg(QLatin1String(format)));
  }
  QString Folder() const { return _dir.path(); }

private:
  QTemporaryDir _dir;
};

const Songs& TheSongs() {
  static const Songs songs;
  return songs;
}

std::shared_ptr<iTunesTrack> Track(const QString& path, int totalTime) {
  auto track = std::make_shared<iTunesTrack>();
  track->Location = AudioFixture::FileUrl(path);
  track->TotalTime = totalTime;
  return track;
}

// 1,000 tracks over the 36 files, each with a persistent id and a size of its
// own and a playing time of 2 to 4 minutes: about eight tracks a whole second,
// every track fingerprinted once, each at windows of its own.
QList<FixtureTrack> LibraryTracks() {
  QList<FixtureTrack> tracks;
  for (int i = 0; i < kLibraryTracks; ++i) {
    const int song = i % kSongs, format = (i / kSongs) % 3;
    tracks.append({i + 1, QStringLiteral("Track %1").arg(i + 1), QString::fromLatin1(kKinds[format]),
                   1000000 + i, 120000 + (i * 7919) % 120000, 128 * (format + 1),
                   QStringLiteral("%1").arg(i + 1, 16, 10, QChar(u'0')),
                   TheSongs().Path(song, kFormats[format])});
  }
  return tracks;
}

class Library {
public:
  explicit Library(const QList<FixtureTrack>& tracks) {
    const QString path = _dir.filePath("iTunes Library.xml");
    if (!LibraryFixture::Write(path, tracks)) qFatal("cannot write the library");
    _library = std::make_unique<iTunesClass>(FolderItem(path), true, true, true);
  }
  const iTunesClass& operator*() const { return *_library; }

private:
  QTemporaryDir _dir;
  std::unique_ptr<iTunesClass> _library;
};

// A WAVE header of `rate` Hz, `channels` channels of `bits` bits, saying
// `dataSize` bytes of samples, in a file of `size` bytes (sparse).
QString HostileWav(const QString& name, std::int32_t rate, int channels, int bits, std::uint32_t dataSize,
                   std::int64_t size) {
  static QTemporaryDir dir;
  MemoryBlock header(44);
  header.LittleEndian = true;
  header.SetStringValue(0, "RIFFxxxxWAVEfmt ");
  header.SetUInt32Value(4, std::uint32_t(std::min<std::int64_t>(size - 8, 0xFFFFFFFF)));
  header.SetInt32Value(16, 16);
  header.SetUInt16Value(20, 1);
  header.SetUInt16Value(22, std::uint16_t(channels));
  header.SetInt32Value(24, rate);
  header.SetInt32Value(28, rate * channels * bits / 8);
  header.SetUInt16Value(32, std::uint16_t(channels * bits / 8));
  header.SetUInt16Value(34, std::uint16_t(bits));
  header.SetStringValue(36, "data");
  header.SetUInt32Value(40, dataSize);
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(header.Bytes()) != 44 || !file.resize(size))
    qFatal("cannot write %s", qPrintable(path));
  return path;
}

void HostileSound(benchmark::State& state, const QString& path, int totalTime) {
  std::int64_t bytes = 0;
  int refused = 0;
  for (auto _ : state) {
    try {
      AudioFileReader sound{FolderItem(path)};
      benchmark::DoNotOptimize(AudioFingerprint::Compute(sound, totalTime));
      bytes = sound.BytesRead();
    } catch (const IOException&) {
      ++refused;
    }
  }
  state.counters["refused"] = refused > 0 ? 1 : 0;
  state.counters["read_MB"] = bytes / 1e6;
  state.counters["peak_rss_MB"] = PeakRssMegabytes();
}

void BM_OneHertzWav(benchmark::State& state) {
  HostileSound(state, HostileWav("one-hertz.wav", 1, 1, 8, 744000, 744044), 744000000);
}
BENCHMARK(BM_OneHertzWav)->Unit(benchmark::kMillisecond);

void BM_Sparse8GiBWav(benchmark::State& state) {
  // A short data chunk, then 8 GiB of zeros that a container probe walks
  // through eight bytes at a time unless its reading is bounded.
  HostileSound(state, HostileWav("sparse.wav", 44100, 2, 16, 32000, std::int64_t{8} << 30), 180000);
}
BENCHMARK(BM_Sparse8GiBWav)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Fingerprint4Minutes(benchmark::State& state, const char* format) {
  const auto track = Track(TheSongs().Path(5, format), 240000);
  for (auto _ : state) {
    AudioFileReader sound(track->FolderItem());
    benchmark::DoNotOptimize(AudioFingerprint::Compute(sound, track->TotalTime));
  }
}
BENCHMARK_CAPTURE(BM_Fingerprint4Minutes, wav, "wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fingerprint4Minutes, flac, "flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fingerprint4Minutes, mp3, "mp3")->Unit(benchmark::kMillisecond);

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

struct Search {
  double Wall = 1e9;
  double Cpu = 1e9;
  std::size_t Groups = 0;
};

// The least wall and processor time of this search and `best`.
Search Searched(const iTunesClass& library, int workers, Search best) {
  iTunesClass::ForgetFingerprints();
  QElapsedTimer timer;
  timer.start();
  const double cpu = ProcessCpuSeconds();
  DuplicateFinder finder(workers);
  best.Groups = static_cast<std::size_t>(finder.Find(library.Tracks()).size());
  best.Cpu = std::min(best.Cpu, ProcessCpuSeconds() - cpu);
  best.Wall = std::min(best.Wall, timer.nsecsElapsed() / 1e9);
  return best;
}

void BM_Library1000Tracks_OneWorkerAgainstAll(benchmark::State& state) {
  const Library library(LibraryTracks());
  const int cores = platform::ProcessorCores();
  Search one, all;
  state.counters["load_before"] = Load();
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      one = Searched(*library, 1, one);
      all = Searched(*library, 0, all);
    }
  }
  if (one.Groups != all.Groups) state.SkipWithError("one worker and all workers found different groups");
  state.counters["load_after"] = Load();
  state.counters["cores"] = cores;
  state.counters["groups"] = double(all.Groups);
  state.counters["one_worker_s"] = one.Wall;
  state.counters["one_worker_cpu_s"] = one.Cpu;
  state.counters["all_workers_s"] = all.Wall;
  state.counters["all_workers_cpu_s"] = all.Cpu;
  state.counters["speedup"] = one.Wall / all.Wall;
  state.counters["speedup_per_core"] = one.Wall / all.Wall / cores;
}
BENCHMARK(BM_Library1000Tracks_OneWorkerAgainstAll)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// Pins the calling thread, and the processes it starts, to the first core it
// may use, for as long as it lives.
class OneCore {
public:
  OneCore() {
    ::sched_getaffinity(0, sizeof _before, &_before);
    cpu_set_t one;
    CPU_ZERO(&one);
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
      if (CPU_ISSET(cpu, &_before)) {
        CPU_SET(cpu, &one);
        break;
      }
    ::sched_setaffinity(0, sizeof one, &one);
  }
  ~OneCore() { ::sched_setaffinity(0, sizeof _before, &_before); }

private:
  cpu_set_t _before;
};

void BM_PerTrackOnOneCore_AgainstFpcalc(benchmark::State& state) {
  const QList<FixtureTrack> tracks = LibraryTracks().mid(0, kPeerTracks);
  const OneCore pinned;
  double ours = 0, ourCpu = 0, peer = 0, peerCpu = 0;
  state.counters["load_before"] = Load();
  for (auto _ : state) {
    // Batch by batch, ours then the peer's on the same files, so a change in
    // the machine's load falls on both.
    for (qsizetype first = 0; first < tracks.size(); first += kPeerBatch) {
      QStringList files;
      QElapsedTimer timer;
      timer.start();
      const double cpu = ThreadCpuSeconds();
      for (const FixtureTrack& t : tracks.mid(first, kPeerBatch)) {
        AudioFileReader sound{FolderItem(t.Path)};
        benchmark::DoNotOptimize(AudioFingerprint::Compute(sound, *t.TotalTime));
        files << t.Path;
      }
      ourCpu += ThreadCpuSeconds() - cpu;
      ours += timer.nsecsElapsed() / 1e9;
      const ToolRun run = RunTool(QStringLiteral("fpcalc"), files, 1);
      if (!run.Ok) return state.SkipWithError("fpcalc failed (is libchromaprint-tools installed?)");
      peer += run.WallSeconds;
      peerCpu += run.CpuSeconds;
    }
  }
  state.counters["load_after"] = Load();
  const double n = double(tracks.size()) * double(state.iterations());
  state.counters["ours_ms_per_track"] = ours / n * 1000;
  state.counters["ours_cpu_ms_per_track"] = ourCpu / n * 1000;
  state.counters["fpcalc_ms_per_track"] = peer / n * 1000;
  state.counters["fpcalc_cpu_ms_per_track"] = peerCpu / n * 1000;
  state.counters["fpcalc_over_ours"] = peer / ours;
}
BENCHMARK(BM_PerTrackOnOneCore_AgainstFpcalc)->Iterations(2)->Unit(benchmark::kSecond)->UseRealTime();

// Tracks of ten whole seconds, so that they are in few groups, whose files are
// all gone: each file is looked up once, never once per pair.
void BM_MissingFiles(benchmark::State& state) {
  QList<FixtureTrack> tracks;
  for (int i = 0; i < state.range(0); ++i)
    tracks.append({i + 1, QStringLiteral("Gone %1").arg(i + 1), "MPEG audio file", 4000000 + i,
                   180000 + i % 10000, 128, QStringLiteral("G%1").arg(i + 1),
                   QStringLiteral("/nonexistent/gone/track %1.mp3").arg(i + 1)});
  const Library library(tracks);
  for (auto _ : state) {
    DuplicateFinder finder;
    benchmark::DoNotOptimize(finder.Find((*library).Tracks()));
  }
  state.SetComplexityN(state.range(0));
  state.counters["per_track"] = benchmark::Counter(
      double(state.range(0)), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MissingFiles)
    ->RangeMultiplier(2)
    ->Range(2500, 40000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QLoggingCategory::setFilterRules(QStringLiteral("snapwick.itunes.duplicates.warning=false"));
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
