// The fingerprint of a 4-minute track in three formats, and the duplicate search
// over a library of 1,000 such tracks. Each reports the share of its time that
// goes to decoding the nine windows (FFmpeg and the resampler), the rest being
// the WAV reading, the transform and the band sums (and for the library, the
// pair tests).
#include "AudioFileReader.h"
#include "AudioFingerprint.h"
#include "AudioFixture.h"
#include "LibraryFixture.h"
#include "iTunesClass.h"
#include "iTunesTrack.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <ctime>

namespace {

constexpr int kTrackSeconds = 240;
constexpr int kLibraryTracks = 1000;

// Four minutes of sound in three formats, made once per run.
class Songs {
public:
  Songs() {
    QString error;
    const QString wav = Path("song.wav");
    // A sweep and a tone: what matters here is the decoding work, not the music.
    if (!AudioFixture::Run(QStringLiteral("sox"),
                           {"-n", "-r", "44100", "-c", "2", "-b", "16", wav, "synth",
                            QString::number(kTrackSeconds), "sine", "200-4000", "sine", "5000", "vol", "0.4"},
                           &error) ||
        !AudioFixture::ToFlac(wav, Path("song.flac"), &error) ||
        !AudioFixture::ToMp3(wav, Path("song.mp3"), &error))
      qFatal("cannot make the benchmark's audio: %s", qPrintable(error));
  }
  QString Path(const QString& name) const { return _dir.filePath(name); }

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

// Processor time, so that shares stay true on a machine that others load too.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

// Processor seconds spent only decoding the nine windows of the track.
double DecodeSeconds(iTunesTrack& track) {
  const double start = CpuSeconds();
  AudioFileReader sound(track.FolderItem());
  for (double offset = 2.0; offset >= 0.0; offset -= 0.25)
    benchmark::DoNotOptimize(
        AudioFingerprint::ReturnStandardSoundData(sound, track.TotalTime / 2000.0 - offset));
  return CpuSeconds() - start;
}

void BM_Fingerprint4Minutes(benchmark::State& state, const char* file) {
  const auto track = Track(TheSongs().Path(QString::fromLatin1(file)), kTrackSeconds * 1000);
  double decode = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(AudioFingerprint::LoadSongAndSumFrequencyBands(*track));
    state.PauseTiming();
    decode += DecodeSeconds(*track);
    state.ResumeTiming();
  }
  state.counters["decode_cpu_ms"] = benchmark::Counter(decode * 1000, benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_Fingerprint4Minutes, wav, "song.wav")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fingerprint4Minutes, flac, "song.flac")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Fingerprint4Minutes, mp3, "song.mp3")->Unit(benchmark::kMillisecond);

// 1,000 tracks of 2 to 4 minutes over the three files, each with a persistent id
// of its own, a kind by its format and a size of its own: about eight tracks a
// whole second, so nearly every track is fingerprinted once.
QList<FixtureTrack> LibraryTracks() {
  const char* files[] = {"song.wav", "song.flac", "song.mp3"};
  const char* kinds[] = {"WAV audio file", "FLAC audio file", "MPEG audio file"};
  QList<FixtureTrack> tracks;
  for (int i = 0; i < kLibraryTracks; ++i) {
    const int format = i % 3;
    tracks.append({i + 1, QStringLiteral("Track %1").arg(i + 1), QString::fromLatin1(kinds[format]),
                   1000000 + i, 120000 + (i * 7919) % 120000, 128 * (format + 1),
                   QStringLiteral("%1").arg(i + 1, 16, 10, QChar(u'0')),
                   TheSongs().Path(QString::fromLatin1(files[format]))});
  }
  return tracks;
}

void BM_LibraryOf1000Tracks(benchmark::State& state) {
  QTemporaryDir dir;
  const QString path = dir.filePath("iTunes Library.xml");
  if (!LibraryFixture::Write(path, LibraryTracks())) qFatal("cannot write the library");
  const iTunesClass library(FolderItem(path), true, true, true);
  std::size_t groups = 0;
  double run = 0;
  for (auto _ : state) {
    iTunesClass::ForgetFingerprints();
    const double start = CpuSeconds();
    groups = library.DuplicateTracks().size();
    run = CpuSeconds() - start;
  }
  double decode = 0;
  for (const auto& track : library.Tracks())
    decode += DecodeSeconds(*track);
  state.counters["groups"] = double(groups);
  state.counters["run_cpu_s"] = run;
  state.counters["decode_share"] = decode / run;
}
BENCHMARK(BM_LibraryOf1000Tracks)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
