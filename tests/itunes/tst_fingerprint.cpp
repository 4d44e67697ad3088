// The audio fingerprint on real audio made at test time: sample-accurate
// windows decoded by FFmpeg, band sums, flags, and the equalities the
// duplicate finder relies on.
#include "AudioFileReader.h"
#include "AudioFingerprint.h"
#include "AudioFixture.h"
#include "FrequencyBands.h"
#include "Spectrum.h"
#include "WAV.h"
#include "WaveImage.h"
#include "iTunesTrack.h"

#include <Exceptions.h>
#include <QTemporaryDir>
#include <QtTest>
#include <complex>
#include <fftw3.h>
#include <functional>
#include <sys/stat.h>

namespace {

constexpr int kSeconds = 6;

std::shared_ptr<iTunesTrack> Track(const QString& path, int totalTime = kSeconds * 1000) {
  auto track = std::make_shared<iTunesTrack>();
  track->Location = AudioFixture::FileUrl(path);
  track->TotalTime = totalTime;
  track->Name = QFileInfo(path).fileName();
  return track;
}

int EqualCells(const Fingerprint& a, const Fingerprint& b, int rows = 8) {
  int equal = 0;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < FrequencyBands::kBands; ++c)
      equal += a[r][c] == b[r][c] ? 1 : 0;
  return equal;
}

bool OnlyFlags(const Fingerprint& f) {
  for (int r = 0; r < 8; ++r)
    for (double cell : f[r])
      if (cell != 0.0 && cell != 1.0) return false;
  return true;
}

// A WAVE file of `size` bytes (sparse: holes read as zeros) whose header says
// what the arguments say, with `patches` of sample bytes at data offsets.
bool WriteWav(const QString& path, std::int32_t rate, std::int16_t channels, std::int16_t bits,
              std::uint32_t dataSize, std::int64_t size,
              const QList<QPair<std::int64_t, QByteArray>>& patches = {}) {
  MemoryBlock header(44);
  header.LittleEndian = true;
  header.SetStringValue(0, "RIFF");
  header.SetUInt32Value(4, std::uint32_t(std::min<std::int64_t>(size - 8, 0xFFFFFFFF)));
  header.SetStringValue(8, "WAVEfmt ");
  header.SetInt32Value(16, 16);
  header.SetUInt16Value(20, 1);
  header.SetUInt16Value(22, std::uint16_t(channels));
  header.SetInt32Value(24, rate);
  header.SetInt32Value(28, rate * channels * (bits / 8));
  header.SetUInt16Value(32, std::uint16_t(channels * (bits / 8)));
  header.SetUInt16Value(34, std::uint16_t(bits));
  header.SetStringValue(36, "data");
  header.SetUInt32Value(40, dataSize);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(header.Bytes()) != 44 || !file.resize(size))
    return false;
  for (const auto& [at, bytes] : patches)
    if (!file.seek(44 + at) || file.write(bytes) != bytes.size()) return false;
  return true;
}

// The magnitudes of the transform of `samples` at their own size, unpadded.
Spectrum::Bins UnpaddedMagnitudes(std::vector<double> samples) {
  const int n = int(samples.size());
  std::vector<std::complex<double>> out(std::size_t(n / 2 + 1));
  const fftw_plan plan =
      fftw_plan_dft_r2c_1d(n, samples.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
  fftw_execute(plan);
  fftw_destroy_plan(plan);
  Spectrum::Bins bins;
  bins.LastIndex = n - 1;
  for (std::size_t k = 0; k < std::size_t((n - 1) / 2 + 1); ++k)
    bins.Magnitudes.push_back(std::abs(out[k]));
  return bins;
}

// The fingerprint made window by window, each window converted on its own, as
// the steps of the algorithm read, with the given transform.
Fingerprint WindowByWindow(iTunesTrack& track, Spectrum::Bins (*transform)(std::vector<double>)) {
  Fingerprint cells{};
  int band = 0;
  for (int window = 0; window < 9; ++window) {
    WAV wav;
    wav.LoadfromMemory(
        *AudioFingerprint::ReturnStandardSoundData(track, track.TotalTime / 2000.0 - (2.0 - 0.25 * window)));
    const Spectrum::Bins bins = transform(wav.DataAsDouble(0));
    FrequencyBands::Sum(bins.Magnitudes, bins.LastIndex, band, cells[window]);
  }
  AudioFingerprint::ReduceToFlags(cells);
  return cells;
}

Spectrum::Bins PaddedMagnitudes(std::vector<double> samples) {
  return Spectrum::Magnitudes(samples);
}

// The frames of a WAVE image's data chunk (the image is ours: 44-byte header).
std::vector<std::int16_t> ImageFrames(const MemoryBlock& image) {
  std::vector<std::int16_t> frames(static_cast<std::size_t>(image.Size() - 44) / 2);
  std::memcpy(frames.data(), image.Data() + 44, frames.size() * 2);
  return frames;
}

} // namespace

class FingerprintTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void bandEdges_data();
  void bandEdges();
  void flags();
  void matches_data();
  void matches();
  void signal_data();
  void signal();
  void exactWindows_data();
  void exactWindows();
  void windowOfAVeryLongTrack();
  void hostileSound_data();
  void hostileSound();
  void sameSamplesInTwoFormats_data();
  void sameSamplesInTwoFormats();
  void rowEightIsTheMiddleWindow();
  void fingerprints();
  void windowsConvertedAtOnce_data();
  void windowsConvertedAtOnce();
  void paddedTransformKeepsFlags_data();
  void paddedTransformKeepsFlags();
  void unreadableTracks_data();
  void unreadableTracks();

private:
  QString Path(const QString& name) const { return _dir.filePath(name); }
  QTemporaryDir _dir;
};

void FingerprintTest::initTestCase() {
  QVERIFY(_dir.isValid());
  AudioFixture::WavOptions at32k, mono22k;
  at32k.Rate = 32000;
  mono22k.Rate = 22050;
  mono22k.Channels = 1;
  QString error;
  QVERIFY2(AudioFixture::RunAll({AudioFixture::WavCommand(Path("a.wav"), kSeconds, 1),
                                 AudioFixture::WavCommand(Path("b.wav"), kSeconds, 2),
                                 AudioFixture::WavCommand(Path("rate32k.wav"), kSeconds, 3, at32k),
                                 AudioFixture::WavCommand(Path("mono22k.wav"), kSeconds, 4, mono22k)},
                                &error),
           qPrintable(error));
  QVERIFY2(AudioFixture::RunAll({AudioFixture::FlacCommand(Path("a.wav"), Path("a.flac")),
                                 AudioFixture::FlacCommand(Path("mono22k.wav"), Path("mono22k.flac")),
                                 AudioFixture::Mp3Command(Path("a.wav"), Path("a.mp3"))},
                                &error),
           qPrintable(error));
  // Files that hold no sound.
  QFile noise(Path("noise.mp3"));
  QVERIFY(noise.open(QIODevice::WriteOnly) && noise.write(AudioFixture::Noise(4096, 1)) == 4096);
  noise.close();
  QVERIFY(QFile(Path("empty.m4a")).open(QIODevice::WriteOnly));
  QCOMPARE(::mkfifo(QFile::encodeName(Path("pipe.wav")).constData(), 0600), 0);
  QVERIFY(QDir(_dir.path()).mkdir("folder.flac"));
}

void FingerprintTest::bandEdges_data() {
  QTest::addColumn<int>("lastIndex");
  QTest::addColumn<int>("bin");
  QTest::addColumn<int>("band");
  // A spectrum whose last index is 15999: s = 0.399975.
  for (const auto& [bin, band] : std::initializer_list<std::pair<int, int>>{{0, 0},
                                                                            {39, 0},
                                                                            {40, 1},
                                                                            {79, 1},
                                                                            {80, 2},
                                                                            {160, 4},
                                                                            {203, 4},
                                                                            {204, 5},
                                                                            {4799, 22},
                                                                            {4800, 23},
                                                                            {6199, 23},
                                                                            {6200, 24},
                                                                            {7999, 24}})
    QTest::addRow("n=15999 bin %d", bin) << 15999 << bin << band;
  // With an even last index the last bin lies on the top edge and stays in band 24.
  QTest::newRow("n=16000 bin 8000") << 16000 << 8000 << 24;
}

void FingerprintTest::bandEdges() {
  QFETCH(int, lastIndex);
  QFETCH(int, bin);
  QFETCH(int, band);
  std::vector<double> magnitudes(static_cast<std::size_t>(lastIndex / 2 + 1), 0.0);
  for (std::size_t k = 0; k < magnitudes.size(); ++k)
    magnitudes[k] = k == std::size_t(bin) ? 1.0 : 0.0;
  std::array<double, FrequencyBands::kBands> row{};
  int carried = 0;
  FrequencyBands::Sum(magnitudes, lastIndex, carried, row);
  QCOMPARE(carried, 24);
  for (int b = 0; b < FrequencyBands::kBands; ++b)
    QCOMPARE(row[b], b == band ? 1.0 : 0.0);
}

void FingerprintTest::flags() {
  // Band energies that change by the same amount from window to window.
  Fingerprint cells{};
  for (int w = 0; w < 9; ++w)
    for (int b = 0; b < FrequencyBands::kBands; ++b)
      cells[w][b] = 1000.0 - 10.0 * w * (b + 1);
  AudioFingerprint::ReduceToFlags(cells);
  QVERIFY(OnlyFlags(cells));
  for (int w = 0; w < 7; ++w)
    for (double cell : cells[w])
      QCOMPARE(cell, 0.0);
  // Row 7 compares E(7) - E(8) with the raw E(8), which row 8 keeps.
  for (int b = 0; b < FrequencyBands::kBands; ++b) {
    QCOMPARE(cells[7][b], 10.0 * (b + 1) < 1000.0 - 80.0 * (b + 1) ? 1.0 : 0.0);
    QCOMPARE(cells[8][b], 1000.0 - 80.0 * (b + 1));
  }
  QCOMPARE(cells[7][10], 1.0);
  QCOMPARE(cells[7][11], 0.0);
}

void FingerprintTest::matches_data() {
  QTest::addColumn<int>("differing");
  QTest::addColumn<bool>("rowEightDiffers");
  QTest::addColumn<bool>("same");
  // Of the 200 flags of rows 0 to 7, 161 equal make the same song, 160 do not.
  QTest::newRow("all equal") << 0 << false << true;
  QTest::newRow("161 equal") << 39 << false << true;
  QTest::newRow("160 equal") << 40 << false << false;
  QTest::newRow("none equal") << 200 << false << false;
  QTest::newRow("only the raw sums differ") << 0 << true << true;
  QTest::newRow("161 equal, raw sums differ") << 39 << true << true;
}

void FingerprintTest::matches() {
  QFETCH(int, differing);
  QFETCH(bool, rowEightDiffers);
  QFETCH(bool, same);
  Fingerprint a{};
  for (auto& row : a)
    row.fill(1.0);
  Fingerprint b = a;
  // From row 7 upwards, so a count that stops short of row 7 misses most of them.
  for (int i = 0; i < differing; ++i)
    b[7 - i / FrequencyBands::kBands][i % FrequencyBands::kBands] = 0.0;
  if (rowEightDiffers) b[8].fill(12345.0);
  QCOMPARE(AudioFingerprint::Matches(a, b), same);
  QCOMPARE(AudioFingerprint::Matches(b, a), same);
}

void FingerprintTest::signal_data() {
  QTest::addColumn<int>("quietestPeak");
  QTest::addColumn<int>("flagsSet");
  QTest::addColumn<bool>("signal");
  QTest::newRow("digital silence") << 0 << 0 << false;
  QTest::newRow("dither in one window") << AudioFingerprint::kSilenceFloor << 100 << false;
  QTest::newRow("just above the floor") << AudioFingerprint::kSilenceFloor + 1 << 100 << true;
  // A level that never changes from window to window sets no flag.
  QTest::newRow("a constant hum") << 3000 << 0 << false;
  QTest::newRow("one flag") << 3000 << 1 << true;
}

void FingerprintTest::signal() {
  // Two fingerprints alike in every cell match only when they have signal.
  QFETCH(int, quietestPeak);
  QFETCH(int, flagsSet);
  QFETCH(bool, signal);
  SoundFingerprint fingerprint;
  fingerprint.QuietestPeak = quietestPeak;
  for (int i = 0; i < flagsSet; ++i)
    fingerprint.Cells[i % 8][i / 8] = 1.0;
  QCOMPARE(AudioFingerprint::HasSignal(fingerprint), signal);
  QCOMPARE(AudioFingerprint::Matches(fingerprint, fingerprint), signal);
  QVERIFY(AudioFingerprint::Matches(fingerprint.Cells, fingerprint.Cells));
}

void FingerprintTest::exactWindows_data() {
  QTest::addColumn<double>("start");
  QTest::newRow("3.0 s, a window of a 10-second track") << 3.0;
  QTest::newRow("4.75 s") << 4.75;
  QTest::newRow("before the start") << -0.25;
  QTest::newRow("over the end") << kSeconds - 0.2;
  QTest::newRow("after the end") << kSeconds + 4.0;
}

void FingerprintTest::exactWindows() {
  // At 32,000 Hz the converted sound is the file's own samples, frame for frame.
  QFETCH(double, start);
  WAV source;
  source.LoadfromFile(FolderItem(Path("rate32k.wav")));
  const std::vector<double> left = source.DataAsDouble(0);
  const std::vector<double> right = source.DataAsDouble(1);
  const auto image = AudioFingerprint::ReturnStandardSoundData(*Track(Path("rate32k.wav")), start);
  QVERIFY(image);
  const std::vector<std::int16_t> frames = ImageFrames(*image);
  QCOMPARE(frames.size(), std::size_t(32000));
  const auto first = static_cast<std::int64_t>(start * 32000);
  for (std::int64_t i = 0; i < 16000; ++i) {
    const std::int64_t at = first + i;
    // The reader loses the source's last frame; that one is not compared.
    if (at == std::int64_t(left.size())) continue;
    const bool inside = at >= 0 && at < std::int64_t(left.size());
    QCOMPARE(frames[2 * i], inside ? std::int16_t(left[at]) : std::int16_t(0));
    QCOMPARE(frames[2 * i + 1], inside ? std::int16_t(right[at]) : std::int16_t(0));
  }
}

void FingerprintTest::windowOfAVeryLongTrack() {
  // 80,000 s of 16-bit stereo sound at 4000 Hz, silent but for level 9000
  // from 69,999 s to 70,001 s. The middle of a track of 140,000,000 ms lies at
  // 70,000 s, past the 2^31st frame at 32,000 Hz (67,108.86 s). The file is
  // sparse: 1.28 GB of which only the header and the level are written.
  constexpr std::int64_t kBytesPerSecond = 16000;
  const QByteArray level = QByteArray::fromRawData("\x28\x23", 2).repeated(2 * kBytesPerSecond / 2);
  QVERIFY(WriteWav(Path("long.wav"), 4000, 2, 16, 80000 * kBytesPerSecond, 44 + 80000 * kBytesPerSecond,
                   {{69999 * kBytesPerSecond, level}}));
  const auto track = Track(Path("long.wav"), 140000000);
  AudioFileReader sound(track->FolderItem());
  const auto image = AudioFingerprint::ReturnStandardSoundData(sound, track->TotalTime / 2000.0);
  QVERIFY(image);
  const std::vector<std::int16_t> frames = ImageFrames(*image);
  QCOMPARE(frames.size(), std::size_t(32000));
  for (std::size_t i = 0; i < frames.size(); i += 997)
    QVERIFY2(frames[i] > 8000, qPrintable(QStringLiteral("%1 at %2").arg(frames[i]).arg(i)));
  // Reached by a seek: a few packets around the window, not the 1.1 GB before it.
  QVERIFY2(sound.BytesRead() < (std::int64_t{1} << 20), qPrintable(QString::number(sound.BytesRead())));
}

void FingerprintTest::hostileSound_data() {
  QTest::addColumn<std::int32_t>("rate");
  QTest::addColumn<int>("channels");
  QTest::addColumn<int>("bits");
  QTest::addColumn<qint64>("dataSize");
  QTest::addColumn<qint64>("fileSize");
  // "refused: <what the message says>", "unreadable", or "silence" (read, and no signal)
  QTest::addColumn<QString>("outcome");
  constexpr qint64 k8GiB = qint64{8} << 30;
  // At 1 Hz every sample is a second of sound: one packet of the file would
  // convert to hundreds of megabytes.
  QTest::newRow("1 Hz, mono, 8 bit") << 1 << 1 << 8 << qint64(744000) << qint64(744044) << "refused: 1 Hz";
  QTest::newRow("2 MHz") << 2000000 << 2 << 16 << qint64(800000) << qint64(800044) << "refused: 2000000 Hz";
  QTest::newRow("40 channels") << 44100 << 40 << 16 << qint64(800000) << qint64(800044)
                               << "refused: 40 channels";
  QTest::newRow("1024 bits per sample")
      << 44100 << 2 << 1024 << qint64(800000) << qint64(800044) << "unreadable";
  // The container probe walks past the short data chunk through the zeros
  // behind it, eight bytes at a time, unless its reading is bounded; so does
  // the reading of a window behind the data, in search of another chunk.
  QTest::newRow("8 GiB of zeros after a short data chunk")
      << 44100 << 2 << 16 << qint64(32000) << k8GiB << "silence";
  QTest::newRow("8 GiB data chunk of zeros") << 44100 << 2 << 16 << qint64(0xFFFFFFFF) << k8GiB << "silence";
}

void FingerprintTest::hostileSound() {
  QFETCH(std::int32_t, rate);
  QFETCH(int, channels);
  QFETCH(int, bits);
  QFETCH(qint64, dataSize);
  QFETCH(qint64, fileSize);
  QFETCH(QString, outcome);
  const QString path = Path(QStringLiteral("hostile-%1.wav").arg(QTest::currentDataTag()));
  QVERIFY(
      WriteWav(path, rate, std::int16_t(channels), std::int16_t(bits), std::uint32_t(dataSize), fileSize));
  std::optional<AudioFileReader> sound;
  try {
    sound.emplace(FolderItem(path));
  } catch (const IOException& e) {
    QVERIFY2(outcome != "silence" && e.Message.contains(path), qPrintable(e.Message));
    if (outcome.startsWith("refused: "))
      QVERIFY2(e.Message.contains("is refused") && e.Message.contains(outcome.mid(9)), qPrintable(e.Message));
    return;
  }
  QCOMPARE(outcome, QStringLiteral("silence"));
  // Three minutes, so the windows fall far behind a short data chunk.
  const SoundFingerprint fingerprint = AudioFingerprint::Compute(*sound, 180000);
  QVERIFY(!AudioFingerprint::HasSignal(fingerprint));
  // Opening and the windows read their allowance each at most.
  QVERIFY2(sound->BytesRead() <= 2 * AudioFileReader::kReadAllowance,
           qPrintable(QString::number(sound->BytesRead())));
}

void FingerprintTest::sameSamplesInTwoFormats_data() {
  QTest::addColumn<QString>("wav");
  QTest::addColumn<QString>("flac");
  QTest::addColumn<double>("start");
  for (double start : {-0.3, 0.0, 1.0, 2.7183, 5.9})
    QTest::addRow("stereo 44.1 kHz at %g s", start) << "a.wav"
                                                    << "a.flac" << start;
  QTest::newRow("mono 22.05 kHz") << "mono22k.wav"
                                  << "mono22k.flac" << 2.5;
}

void FingerprintTest::sameSamplesInTwoFormats() {
  // A FLAC decoder seeks to other places than a WAV reader; the windows must not show it.
  QFETCH(QString, wav);
  QFETCH(QString, flac);
  QFETCH(double, start);
  const auto fromWav = AudioFingerprint::ReturnStandardSoundData(*Track(Path(wav)), start);
  const auto fromFlac = AudioFingerprint::ReturnStandardSoundData(*Track(Path(flac)), start);
  QVERIFY(fromWav && fromFlac);
  QVERIFY(fromWav->Bytes() == fromFlac->Bytes());
  // Sound, not silence, inside the file.
  if (start >= 0 && start < kSeconds - 0.5)
    QVERIFY(fromWav->Bytes().mid(44).count('\0') < fromWav->Size() / 2);
}

void FingerprintTest::rowEightIsTheMiddleWindow() {
  // A track of 10,000 ms: the last window starts at 5.0 s, and row 8 holds its band sums.
  auto track = Track(Path("a.wav"), 10000);
  const Fingerprint fingerprint = AudioFingerprint::LoadSongAndSumFrequencyBands(*track);
  WAV wav;
  wav.LoadfromMemory(*AudioFingerprint::ReturnStandardSoundData(*track, 5.0));
  const std::vector<double> samples = wav.DataAsDouble(0);
  QCOMPARE(samples.size(), std::size_t(15999));
  std::array<double, FrequencyBands::kBands> row{};
  int band = 0;
  const Spectrum::Bins bins = Spectrum::Magnitudes(samples);
  FrequencyBands::Sum(bins.Magnitudes, bins.LastIndex, band, row);
  QVERIFY(row == fingerprint[8]);
  // The file ends at 6 s: the window at 5.75 s is partly silence, but 5.0 s is sound.
  QVERIFY(row[0] > 0.0);
}

void FingerprintTest::fingerprints() {
  const Fingerprint a = AudioFingerprint::LoadSongAndSumFrequencyBands(*Track(Path("a.wav")));
  QVERIFY(OnlyFlags(a));
  QCOMPARE(EqualCells(a, AudioFingerprint::LoadSongAndSumFrequencyBands(*Track(Path("a.wav"))), 9), 225);
  QCOMPARE(EqualCells(a, AudioFingerprint::LoadSongAndSumFrequencyBands(*Track(Path("a.flac"))), 9), 225);
  const int differentPiece =
      EqualCells(a, AudioFingerprint::LoadSongAndSumFrequencyBands(*Track(Path("b.wav"))));
  QVERIFY2(differentPiece < 161, qPrintable(QString::number(differentPiece)));
  // MP3 decodes too. (sox writes no gapless header, so this copy starts 25 ms
  // late; its cells are not compared with the WAV's.)
  QVERIFY(OnlyFlags(AudioFingerprint::LoadSongAndSumFrequencyBands(*Track(Path("a.mp3")))));
  // Music has signal in every window; past the end of the file there is none.
  AudioFileReader sound{FolderItem(Path("a.wav"))};
  QVERIFY(AudioFingerprint::HasSignal(AudioFingerprint::Compute(sound, kSeconds * 1000)));
  QVERIFY(!AudioFingerprint::HasSignal(AudioFingerprint::Compute(sound, 4 * kSeconds * 1000)));
}

void FingerprintTest::windowsConvertedAtOnce_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("totalTime");
  for (const char* name : {"a.wav", "a.flac", "a.mp3", "mono22k.wav"})
    QTest::newRow(name) << name << kSeconds * 1000;
  QTest::newRow("windows before the start") << "a.wav" << 3001;
  QTest::newRow("windows past the end") << "a.mp3" << 11999;
}

void FingerprintTest::windowsConvertedAtOnce() {
  // The nine overlapping windows are converted as one span and cut from it;
  // every cell, raw sums included, is what nine conversions of their own give,
  // for transform codecs too, whose decoders start anew after each seek.
  QFETCH(QString, name);
  QFETCH(int, totalTime);
  const auto track = Track(Path(name), totalTime);
  QCOMPARE(EqualCells(AudioFingerprint::LoadSongAndSumFrequencyBands(*track),
                      WindowByWindow(*track, PaddedMagnitudes), 9),
           225);
}

void FingerprintTest::paddedTransformKeepsFlags_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<int>("totalTime");
  for (const char* name : {"a.wav", "b.wav", "rate32k.wav", "mono22k.flac", "a.mp3"})
    QTest::newRow(name) << name << kSeconds * 1000;
  QTest::newRow("a.wav, windows from 0.5 s") << "a.wav" << 5000;
  QTest::newRow("a.wav, windows into its end") << "a.wav" << 11000;
}

void FingerprintTest::paddedTransformKeepsFlags() {
  // A window's 15,999 samples (3 × 5,333, which FFTW transforms two hundred
  // times slower) are transformed at 16,000. Every bin stays in its band (see
  // bandEdges), but the bins lie a little closer together, so a tone leaks into
  // its neighbours a little differently and the band sums move by a few per
  // cent. Flags that compare differences that close flip: on these songs 15 to
  // 26 of the 200. The flags are never kept beyond a run, and what the finder
  // relies on holds: the same sound gives the same cells (see fingerprints),
  // and the padded and unpadded fingerprints of a song still match each other.
  QFETCH(QString, name);
  QFETCH(int, totalTime);
  const auto track = Track(Path(name), totalTime);
  const Fingerprint padded = AudioFingerprint::LoadSongAndSumFrequencyBands(*track);
  const Fingerprint exact = WindowByWindow(*track, UnpaddedMagnitudes);
  const int equal = EqualCells(padded, exact);
  QVERIFY2(equal >= 170, qPrintable(QString::number(equal)));
  QVERIFY(AudioFingerprint::Matches(padded, exact));
}

void FingerprintTest::unreadableTracks_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("hasFile");
  QTest::newRow("not audio") << "noise.mp3" << true;
  QTest::newRow("a named pipe") << "pipe.wav" << true;
  QTest::newRow("a folder") << "folder.flac" << true;
  QTest::newRow("a missing file") << "missing.wav" << true;
  QTest::newRow("an empty file") << "empty.m4a" << true;
  QTest::newRow("no location") << "" << false;
}

void FingerprintTest::unreadableTracks() {
  QFETCH(QString, name);
  QFETCH(bool, hasFile);
  auto track = Track(Path(name));
  if (!hasFile) {
    track->Location.clear();
    QVERIFY_THROWS_EXCEPTION(NilObjectException, AudioFingerprint::LoadSongAndSumFrequencyBands(*track));
    return;
  }
  // Neither blocks on the pipe nor reads the folder: each fails in words that name the file.
  const auto failure = [](const std::function<void()>& call) {
    try {
      call();
    } catch (const IOException& e) {
      return e.Message;
    }
    return QStringLiteral("no failure");
  };
  const QString whole = failure([&] { AudioFingerprint::LoadSongAndSumFrequencyBands(*track); });
  QVERIFY2(whole.contains(name), qPrintable(whole));
  const QString window = failure([&] { AudioFingerprint::ReturnStandardSoundData(*track, 1.0); });
  QVERIFY2(window.contains(name), qPrintable(window));
}

QTEST_GUILESS_MAIN(FingerprintTest)
#include "tst_fingerprint.moc"
