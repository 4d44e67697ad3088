#pragma once
// RIFF/WAVE audio read into a table of integer samples per channel, from a file
// or from memory. A load reports nothing; its outcome is read afterwards
// (ChannelCount, SampleRate, BitsPerSample, Info, the data operations).

#include <BinaryStream.h>
#include <FolderItem.h>
#include <MemoryBlock.h>
#include <QString>
#include <cstdint>
#include <vector>

class WAV {
public:
  // Loads a regular file; one that is missing, no regular file or cannot be
  // opened loads nothing. NilObjectException for a nil item.
  void LoadfromFile(const FolderItem& file);
  // Every sample of `channel` in frame order, unscaled (16-bit data gives
  // -32768 … 32767). Empty while the table has no frames, whatever the channel;
  // else OutOfBoundsException outside 0 … ChannelCount - 1.
  std::vector<double> DataAsDouble(std::int32_t channel) const;
  std::int32_t ChannelCount() const { return mChannels; }
  std::int32_t SampleRate() const { return mSampleRate; }
  std::int32_t BitsPerSample() const { return mBitsPerSample; }
  // A null block loads nothing.
  void LoadfromMemory(const MemoryBlock* block);
  void LoadfromMemory(const MemoryBlock& block) { LoadfromMemory(&block); }
  std::vector<float> DataAsSingle(std::int32_t channel) const;

  // What the last load that finished its chunk walk found, eight lines.
  QString Info;

private:
  struct Walk;
  void Load(BinaryStream& stream);
  bool ReadFormat(BinaryStream& stream, std::int32_t size, Walk& walk);
  void ReadData(BinaryStream& stream, std::int32_t size, Walk& walk);
  template <class T> std::vector<T> Channel(std::int32_t channel) const;

  // Channel after channel: sample f of channel c is at c * mFrames + f.
  std::vector<std::int32_t> mData;
  std::int32_t mChannels = 0;
  std::int64_t mFrames = 0;
  std::int32_t mSampleRate = 0;
  std::int32_t mBitsPerSample = 0;
};
