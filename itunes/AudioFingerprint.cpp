#include "AudioFingerprint.h"

#include "AudioFileReader.h"
#include "NumberConversion.h"
#include "Spectrum.h"
#include "WAV.h"
#include "WaveImage.h"
#include "iTunesTrack.h"

#include <Cooperative.h>
#include <Exceptions.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace AudioFingerprint {

namespace {

constexpr double kWindowSeconds = 0.5;
// Rows of flags that two fingerprints compare, and the share of their cells
// that must be equal, exceeded, for the same song.
constexpr std::size_t kComparedRows = 8;
constexpr double kEqualShare = 0.8;

::FolderItem RequireFile(iTunesTrack& track) {
  const ::FolderItem file = track.FolderItem();
  if (file.IsNil())
    throw NilObjectException(
        QStringLiteral("track %1 (\"%2\") names no file").arg(QString::number(track.TrackID), track.Name));
  return file;
}

std::int32_t Peak(const std::vector<double>& samples) {
  double peak = 0.0;
  for (const double sample : samples)
    peak = std::max(peak, std::abs(sample));
  return NumberConversion::RealToInt32(peak);
}

// The first frame of the window from `start` seconds, in 64 bits: the middle
// of a track of 37 hours lies past 2^31 frames.
std::int64_t FirstFrame(double start) {
  return NumberConversion::RealToInt64(double(AudioFileReader::kRate) * start);
}

std::int32_t WindowFrames() {
  return NumberConversion::RealToInt32(double(AudioFileReader::kRate) * kWindowSeconds);
}

MemoryBlock Image(const std::int16_t* frames, std::int64_t count) {
  return WaveImage::Of16Bit(frames, count * AudioFileReader::kChannels, AudioFileReader::kChannels,
                            AudioFileReader::kRate);
}

// The sound of the nine windows, converted once: they overlap, and the reader's
// spans are sample-exact, so each window cut from the whole is the one its own
// conversion gives.
std::array<std::int64_t, 9> WindowStarts(double seconds) {
  std::array<std::int64_t, 9> first{};
  for (std::size_t w = 0; w < first.size(); ++w)
    first[w] = FirstFrame(seconds / 2.0 - (2.0 - 0.25 * double(w)));
  return first;
}

struct Windows {
  std::array<std::int64_t, 9> First{};
  std::int64_t Start = 0;
  std::optional<std::vector<std::int16_t>> Frames;

  Windows(AudioFileReader& sound, double seconds) : First(WindowStarts(seconds)) {
    Start = *std::min_element(First.begin(), First.end());
    const std::int64_t end = *std::max_element(First.begin(), First.end()) + WindowFrames();
    Frames = sound.Read(Start, static_cast<std::int32_t>(end - Start));
  }
  std::optional<MemoryBlock> Of(std::size_t w) const {
    if (!Frames) return std::nullopt;
    return Image(Frames->data() + (First[w] - Start) * AudioFileReader::kChannels, WindowFrames());
  }
};

} // namespace

std::optional<MemoryBlock> ReturnStandardSoundData(AudioFileReader& sound, double start) {
  const auto frames = sound.Read(FirstFrame(start), WindowFrames());
  if (!frames) return std::nullopt;
  return Image(frames->data(), WindowFrames());
}

std::optional<MemoryBlock> ReturnStandardSoundData(iTunesTrack& track, double start) {
  AudioFileReader sound(RequireFile(track));
  return ReturnStandardSoundData(sound, start);
}

Fingerprint LoadSongAndSumFrequencyBands(iTunesTrack& track) {
  // One open file and one conversion serve the nine windows; the result is the
  // same as opening and converting the file for every window.
  AudioFileReader sound(RequireFile(track));
  return Compute(sound, track.TotalTime).Cells;
}

SoundFingerprint Compute(AudioFileReader& sound, std::int32_t totalTime) {
  SoundFingerprint result;
  result.QuietestPeak = std::numeric_limits<std::int32_t>::max();
  const Windows windows(sound, totalTime / 1000.0);
  int band = 0;
  for (std::size_t window = 0; window < result.Cells.size(); ++window) {
    const std::optional<MemoryBlock> image = windows.Of(window);
    WAV wav;
    wav.LoadfromMemory(image ? &*image : nullptr);
    const std::vector<double> samples = wav.DataAsDouble(0);
    result.QuietestPeak = std::min(result.QuietestPeak, Peak(samples));
    const Spectrum::Bins bins = Spectrum::Magnitudes(samples);
    FrequencyBands::Sum(bins.Magnitudes, bins.LastIndex, band, result.Cells[window]);
    platform::Yield();
  }
  ReduceToFlags(result.Cells);
  return result;
}

std::int64_t WindowsEnd(std::int32_t totalTime) {
  const auto first = WindowStarts(totalTime / 1000.0);
  return *std::max_element(first.begin(), first.end()) + WindowFrames();
}

void ReduceToFlags(Fingerprint& cells) {
  for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
    for (std::size_t j = 0; j < cells[i].size(); ++j)
      cells[i][j] -= cells[i + 1][j];
    platform::Yield();
  }
  for (std::size_t i = 0; i + 1 < cells.size(); ++i) {
    for (std::size_t j = 0; j < cells[i].size(); ++j)
      cells[i][j] = cells[i][j] < cells[i + 1][j] ? 1.0 : 0.0;
    platform::Yield();
  }
}

bool Matches(const Fingerprint& a, const Fingerprint& b) {
  int equal = 0;
  int compared = 0;
  for (std::size_t row = 0; row < kComparedRows; ++row) {
    for (std::size_t column = 0; column < a[row].size(); ++column) {
      equal += a[row][column] == b[row][column] ? 1 : 0;
      ++compared;
      platform::Yield();
    }
  }
  return equal / double(compared) > kEqualShare;
}

bool HasSignal(const SoundFingerprint& fingerprint) {
  if (fingerprint.QuietestPeak <= kSilenceFloor) return false;
  for (std::size_t row = 0; row < kComparedRows; ++row)
    for (const double flag : fingerprint.Cells[row])
      if (flag != 0.0) return true;
  return false;
}

bool Matches(const SoundFingerprint& a, const SoundFingerprint& b) {
  return HasSignal(a) && HasSignal(b) && Matches(a.Cells, b.Cells);
}

} // namespace AudioFingerprint
