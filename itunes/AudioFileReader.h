#pragma once
// The sound of one audio file (MP3, AAC/M4A, FLAC, WAV, whatever FFmpeg reads),
// converted to 16-bit stereo at 32,000 frames per second. Only the file itself
// is read: no protocol, no second file that a playlist-like container names.
// Spans are sample-accurate and deterministic: the same samples in two files
// (a WAV and a FLAC of one recording) give the same frames bit for bit.
// The work is bounded by the spans asked for, not by the file: opening, and
// then each span, reads at most kReadAllowance bytes, a span is reached by a
// seek, and only the samples it needs are converted. Sound outside what real audio uses (a rate of
// 1 Hz, thousands of channels) is refused, since converting it would cost far
// more than its bytes suggest.

#include "RegularFile.h"

#include <FolderItem.h>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVIOContext;
struct AVPacket;

class AudioFileReader {
public:
  static constexpr std::int32_t kRate = 32000;
  static constexpr std::int32_t kChannels = 2;
  // What real audio uses, from telephone sound to studio masters.
  static constexpr std::int32_t kMinInputRate = 4000;
  static constexpr std::int32_t kMaxInputRate = 384000;
  static constexpr int kMaxInputChannels = 32;
  static constexpr int kMaxCodedSampleBits = 64;
  // Bytes that finding the stream, and then reading each span, may take: room
  // for the index of a ten-hour audio book or a large cover picture, but no
  // walk through gigabytes of zeros that a damaged header leads the container
  // into, eight bytes at a time, in search of a chunk. Where the allowance
  // ends, the file does.
  static constexpr std::int64_t kReadAllowance = std::int64_t{32} << 20;

  // IOException, in plain words, when the file is missing, is no regular file,
  // holds no audio stream that can be decoded, or holds sound outside what
  // real audio uses.
  explicit AudioFileReader(const FolderItem& file);
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // `count` frames (interleaved left, right) from frame `first` of the file's
  // timeline at kRate; silence before its start and after its end. Nothing
  // when the conversion to 16-bit stereo cannot be set up for this file;
  // IOException when the file cannot be read any more, or its sound turns into
  // what real audio does not use.
  std::optional<std::vector<std::int16_t>> Read(std::int64_t first, std::int32_t count);
  // Bytes read from the file since this object opened it.
  std::int64_t BytesRead() const { return _bytesRead; }
  // The frame (at kRate) where the file's sound ends, once a span has reached
  // it: a WAV whose header claims more sound than the file holds ends where
  // its bytes do. Nothing while no span went that far.
  std::optional<std::int64_t> SoundEnd() const { return _soundEnd; }

private:
  struct Conversion;
  struct Span;
  enum class Outcome { Done, LandedLate, RateChanged, NoConversion };

  void Open();
  void Close();
  bool SeekTo(std::int64_t inputSample);
  Outcome Decode(Span& span);
  void NoteSoundEnd(const Span& span);
  bool NextFrame();
  Outcome Feed(Span& span);
  bool StartConversion(Span& span);
  // The decoded frame's samples after the first `drop`, converted onto the
  // span until it has what it needs.
  void Convert(Span& span, std::int64_t drop) const;
  void ConvertPiece(Span& span, std::int64_t from, std::int64_t count) const;
  void CheckRealAudio(std::int32_t rate, int channels, int codedBits) const;
  [[noreturn]] void Fail(const QString& what, int error) const;

  static int ReadPacket(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

  RegularFile _file;
  std::int64_t _position = 0;
  std::int64_t _bytesRead = 0;
  std::int64_t _allowance = 0; // bytes still allowed to the opening or the span under way
  QString _readError;
  AVIOContext* _io = nullptr;
  AVFormatContext* _format = nullptr;
  AVCodecContext* _codec = nullptr;
  AVPacket* _packet = nullptr;
  AVFrame* _frame = nullptr;
  int _stream = -1;
  std::int32_t _inputRate = 0;
  bool _drained = false;
  std::optional<std::int64_t> _soundEnd;
  std::unique_ptr<Conversion> _spare; // the last span's, for the next
};
