#include "WAV.h"

#include "NumberConversion.h"
#include "RegularFile.h"

#include <Cooperative.h>
#include <Exceptions.h>
#include <QStringList>
#include <QtEndian>
#include <algorithm>

// What one load has found so far; `Info` reports it when the walk ends.
struct WAV::Walk {
  QString Chunks;
  std::int32_t AudioFormat = 0;
  std::int32_t Channels = 0;
  std::int32_t ByteRate = 0;
  std::int32_t BlockAlign = 0;
  std::int64_t Frames = 0;

  // Joined rather than filled in with arg(): a chunk identifier from the file
  // may itself hold "%2".
  QString Summary(std::int32_t sampleRate, std::int32_t bitsPerSample) const {
    return QStringList{QStringLiteral("Subchunks: ") + Chunks,
                       QStringLiteral("Audio Format: ") + QString::number(AudioFormat),
                       QStringLiteral("No. of Channels: ") + QString::number(Channels),
                       QStringLiteral("Sample Rate: ") + QString::number(sampleRate),
                       QStringLiteral("Byte Rate: ") + QString::number(ByteRate),
                       QStringLiteral("Block Align: ") + QString::number(BlockAlign),
                       QStringLiteral("BitsPerSample: ") + QString::number(bitsPerSample),
                       QStringLiteral("No. of Samples: ") + QString::number(Frames)}
        .join(QLatin1Char('\n'));
  }
};

namespace {

constexpr std::int32_t kFormatFields = 16;

std::int32_t Int16At(const QByteArray& b, int at) {
  return qFromLittleEndian<qint16>(b.constData() + at);
}
std::int32_t Int32At(const QByteArray& b, int at) {
  return qFromLittleEndian<qint32>(b.constData() + at);
}

// How a data chunk's bytes turn into frames: `Unit` bytes hold `FramesPerUnit`
// frames of every channel.
struct Layout {
  std::int64_t Unit = 0;
  std::int64_t FramesPerUnit = 1;
  bool Decodes = false;
};

Layout LayoutOf(std::int32_t channels, std::int32_t bits) {
  if (channels <= 0) return {};
  switch (bits) {
  case 8:
    return {channels, 1, true};
  case 16:
    return {2LL * channels, 1, true};
  case 24:
    return {3LL * channels, 1, true};
  case 32:
    return {4LL * channels, 1, true};
  case 4:
    if (channels == 2) return {1, 1, true};
    if (channels == 1) return {1, 2, true};
    return {0, 1, true}; // no decoding of its own: the table keeps no frame
  default:
    return {};
  }
}

std::int32_t Nibble(std::uint8_t bits) {
  return bits >= 8 ? bits - 16 : bits;
}

std::int32_t SampleAt(const unsigned char* p, std::int32_t bits) {
  switch (bits) {
  case 8:
    return p[0];
  case 16:
    return qFromLittleEndian<qint16>(p);
  case 24:
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0] | p[1] << 8 | p[2] << 16) << 8) >> 8;
  default:
    return qFromLittleEndian<qint32>(p);
  }
}

} // namespace

void WAV::LoadfromFile(const FolderItem& file) {
  std::unique_ptr<QIODevice> device;
  try {
    device = RegularFile(file).TakeDevice();
  } catch (const IOException&) {
    return;
  }
  BinaryStream stream(std::move(device));
  Load(stream);
}

void WAV::LoadfromMemory(const MemoryBlock* block) {
  BinaryStream stream(block ? block->Bytes() : QByteArray());
  Load(stream);
}

void WAV::Load(BinaryStream& stream) {
  mBitsPerSample = 0;
  mSampleRate = 0;
  mData.clear();
  mChannels = 0;
  mFrames = 0;
  Walk walk;
  if (stream.Read(4) != "RIFF") return;
  stream.LittleEndian = true;
  stream.ReadInt32();
  if (stream.Read(4) != "WAVE") return;
  while (!stream.EndOfFile()) {
    const QByteArray id = stream.Read(4);
    stream.LittleEndian = true;
    const std::int32_t size = stream.ReadInt32();
    if (stream.EndOfFile()) break;
    walk.Chunks += QString::fromLatin1(id) + QLatin1Char(',');
    const std::int64_t body = stream.Position();
    if (id == "fmt " && !ReadFormat(stream, size, walk)) return;
    if (id == "data") ReadData(stream, size, walk);
    // Every chunk ends where its size says, plus the pad byte after an odd size;
    // an unknown chunk is passed over without reading it.
    const std::int64_t length = std::max<std::int32_t>(size, 0);
    stream.SetPosition(body + length + (length & 1));
    platform::Yield();
  }
  stream.Close();
  Info = walk.Summary(mSampleRate, mBitsPerSample);
}

bool WAV::ReadFormat(BinaryStream& stream, std::int32_t size, Walk& walk) {
  // A chunk shorter than its fields gives only its own bytes; the fields it
  // lacks read as 0. The extension, if any, is passed over with the chunk.
  QByteArray fields = stream.Read(std::clamp(size, 0, kFormatFields));
  fields.append(kFormatFields - fields.size(), '\0');
  const std::int32_t audioFormat = Int16At(fields, 0);
  if (audioFormat > 2) return false;
  walk.AudioFormat = audioFormat;
  walk.Channels = Int16At(fields, 2);
  mSampleRate = Int32At(fields, 4);
  walk.ByteRate = Int32At(fields, 8);
  walk.BlockAlign = Int16At(fields, 12);
  mBitsPerSample = Int16At(fields, 14);
  return true;
}

void WAV::ReadData(BinaryStream& stream, std::int32_t size, Walk& walk) {
  mData.clear();
  mChannels = 0;
  mFrames = 0;
  walk.Frames = 0;
  const std::int32_t channels = walk.Channels;
  const Layout layout = LayoutOf(channels, mBitsPerSample);
  if (!layout.Decodes) return;
  mChannels = channels;
  if (layout.Unit == 0) return;
  const std::int32_t frames =
      NumberConversion::RealToInt32((size / double(channels)) / (mBitsPerSample / 8.0));
  const std::int64_t units = std::max<std::int64_t>(layout.FramesPerUnit == 2 ? frames / 2 : frames, 0);
  // The end of the stream reached inside unit j keeps only the j units before
  // it, so a data chunk that ends the stream loses its last frame. Counting
  // from the bytes that remain also keeps a hostile size from allocating more
  // than the data holds.
  const std::int64_t remaining = stream.Remaining();
  const std::int64_t kept = units * layout.Unit >= remaining
                                ? std::max<std::int64_t>((remaining + layout.Unit - 1) / layout.Unit - 1, 0)
                                : units;
  const QByteArray bytes = stream.Read(kept * layout.Unit);
  mFrames = kept * layout.FramesPerUnit;
  mData.assign(static_cast<std::size_t>(mChannels * mFrames), 0);
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
  const std::int32_t width = static_cast<std::int32_t>(layout.Unit / channels);
  for (std::int64_t u = 0; u < kept; ++u, p += layout.Unit) {
    if (mBitsPerSample == 4 && channels == 2) {
      mData[u] = Nibble(p[0] >> 4);
      mData[mFrames + u] = Nibble(p[0] & 0xF);
    } else if (mBitsPerSample == 4) {
      mData[2 * u] = Nibble(p[0] >> 4);
      mData[2 * u + 1] = Nibble(p[0] & 0xF);
    } else {
      for (std::int32_t c = 0; c < channels; ++c)
        mData[c * mFrames + u] = SampleAt(p + c * width, mBitsPerSample);
    }
    platform::Yield();
  }
  walk.Frames = mFrames;
}

template <class T> std::vector<T> WAV::Channel(std::int32_t channel) const {
  if (mFrames == 0) return {};
  if (channel < 0 || channel >= mChannels)
    throw OutOfBoundsException(QStringLiteral("channel %1 of %2").arg(channel).arg(mChannels));
  std::vector<T> samples;
  samples.reserve(static_cast<std::size_t>(mFrames));
  for (std::int64_t f = 0; f < mFrames; ++f) {
    samples.push_back(static_cast<T>(mData[channel * mFrames + f]));
    platform::Yield();
  }
  return samples;
}

std::vector<double> WAV::DataAsDouble(std::int32_t channel) const {
  return Channel<double>(channel);
}

std::vector<float> WAV::DataAsSingle(std::int32_t channel) const {
  return Channel<float>(channel);
}
