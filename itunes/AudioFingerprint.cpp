#include "AudioFingerprint.h"

#include "AudioFileReader.h"
#include "NumberConversion.h"
#include "Spectrum.h"
#include "WAV.h"
#include "WaveImage.h"
#include "iTunesTrack.h"

#include <Cooperative.h>
#include <Exceptions.h>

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
        QStringLiteral("track %1 (\"%2\") names no file").arg(track.TrackID).arg(track.Name));
  return file;
}

} // namespace

std::optional<MemoryBlock> ReturnStandardSoundData(AudioFileReader& sound, double start) {
  constexpr double rate = AudioFileReader::kRate;
  // In 64 bits: the middle of a track of 37 hours lies past 2^31 frames.
  const std::int64_t first = NumberConversion::RealToInt64(rate * start);
  const std::int32_t count = NumberConversion::RealToInt32(rate * kWindowSeconds);
  const auto frames = sound.Read(first, count);
  if (!frames) return std::nullopt;
  return WaveImage::Of16Bit(*frames, AudioFileReader::kChannels, AudioFileReader::kRate);
}

std::optional<MemoryBlock> ReturnStandardSoundData(iTunesTrack& track, double start) {
  AudioFileReader sound(RequireFile(track));
  return ReturnStandardSoundData(sound, start);
}

Fingerprint LoadSongAndSumFrequencyBands(iTunesTrack& track) {
  Fingerprint cells{};
  const double seconds = track.TotalTime / 1000.0;
  // One open file serves the nine windows; each window is read on its own, so
  // the result is the same as opening the file for every window.
  AudioFileReader sound(RequireFile(track));
  int window = 0;
  int band = 0;
  for (double offset = 2.0; offset >= 0.0; offset -= 0.25) {
    const std::optional<MemoryBlock> image = ReturnStandardSoundData(sound, seconds / 2.0 - offset);
    WAV wav;
    wav.LoadfromMemory(image ? &*image : nullptr);
    const std::vector<double> samples = wav.DataAsDouble(0);
    const auto lastIndex = static_cast<std::int64_t>(samples.size()) - 1;
    FrequencyBands::Sum(Spectrum::Magnitudes(samples), lastIndex, band, cells[window]);
    ++window;
    platform::Yield();
  }
  ReduceToFlags(cells);
  return cells;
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

} // namespace AudioFingerprint
