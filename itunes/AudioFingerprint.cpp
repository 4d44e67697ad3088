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
  const std::int32_t first = NumberConversion::RealToInt32(rate * start);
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

} // namespace AudioFingerprint
