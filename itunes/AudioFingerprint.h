#pragma once
// The fingerprint of a track: the sound around its middle in nine half-second
// windows, a quarter second apart, each summed into 25 frequency bands. Rows 0
// to 7 flag, band by band, whether the energy difference of a window and the
// next grows; row 8 keeps the band sums of the window at the middle.

#include "FrequencyBands.h"

#include <MemoryBlock.h>
#include <array>
#include <optional>

class AudioFileReader;
class iTunesTrack;

using Fingerprint = std::array<std::array<double, FrequencyBands::kBands>, 9>;

// A fingerprint with the level of its quietest window. Flags of windows that
// hold no sound are 0.0 by default and agree with those of any other silence,
// so only a fingerprint whose every window holds sound says anything.
struct SoundFingerprint {
  Fingerprint Cells{};
  // The largest magnitude of a sample of the transformed channel in the window
  // where that is smallest.
  std::int32_t QuietestPeak = 0;
};

namespace AudioFingerprint {

// The WAVE image (16-bit stereo at 32,000 Hz) of 0.5 s of the track's sound
// from `start` seconds, which may be negative. Nothing when its sound cannot be
// converted; NilObjectException when the track names no file, IOException when
// the file holds no readable sound.
std::optional<MemoryBlock> ReturnStandardSoundData(iTunesTrack& track, double start);
// The same from a file already open.
std::optional<MemoryBlock> ReturnStandardSoundData(AudioFileReader& sound, double start);

// Sample levels at or below this (about -66 dB of full scale) are silence:
// dither, hiss, or the quiet of a gap between songs.
constexpr std::int32_t kSilenceFloor = 16;

// The nine windows of the track's `TotalTime`, read back through the WAV reader,
// channel 0 transformed and summed into bands, then reduced to flags. The same
// samples give the same cells bit for bit.
Fingerprint LoadSongAndSumFrequencyBands(iTunesTrack& track);
// The same from a file already open, for a playing time of `totalTime` ms.
// Touches nothing but `sound`: any thread may run it.
SoundFingerprint Compute(AudioFileReader& sound, std::int32_t totalTime);

// The frame (at AudioFileReader::kRate) just after the last of the nine
// windows of a playing time of `totalTime` ms: a file whose sound ends before
// it cannot be compared.
std::int64_t WindowsEnd(std::int32_t totalTime);

// The band sums of nine windows reduced in place: rows 0 to 7 become 1.0 where
// the difference of a window and the next is less than that of the next pair
// (row 7 against the raw sums of row 8), else 0.0.
void ReduceToFlags(Fingerprint& cells);

// True when more than 80 % of the 200 cells of rows 0 to 7 are exactly equal
// (161 or more); row 8, the raw sums, is not compared.
bool Matches(const Fingerprint& a, const Fingerprint& b);

// True when every window held sound above kSilenceFloor and at least one flag
// is set: silence, a constant hum and a file cut short before its middle say
// nothing about the song.
bool HasSignal(const SoundFingerprint& fingerprint);
// Matches of the cells, between two fingerprints that both have signal.
bool Matches(const SoundFingerprint& a, const SoundFingerprint& b);

} // namespace AudioFingerprint
