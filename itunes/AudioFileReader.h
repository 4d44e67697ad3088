#pragma once
// The sound of one audio file (MP3, AAC/M4A, FLAC, WAV, whatever FFmpeg reads),
// converted to 16-bit stereo at 32,000 frames per second. Only the file itself
// is read: no protocol, no second file that a playlist-like container names.
// Spans are sample-accurate and deterministic: the same samples in two files
// (a WAV and a FLAC of one recording) give the same frames bit for bit.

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

  // IOException, in plain words, when the file is missing, is no regular file,
  // or holds no audio stream that can be decoded.
  explicit AudioFileReader(const FolderItem& file);
  ~AudioFileReader();
  AudioFileReader(const AudioFileReader&) = delete;
  AudioFileReader& operator=(const AudioFileReader&) = delete;

  // `count` frames (interleaved left, right) from frame `first` of the file's
  // timeline at kRate; silence before its start and after its end. Nothing
  // when the conversion to 16-bit stereo cannot be set up for this file;
  // IOException when the file cannot be read any more.
  std::optional<std::vector<std::int16_t>> Read(std::int64_t first, std::int32_t count);

private:
  struct Span;
  enum class Outcome { Done, LandedLate, RateChanged, NoConversion };

  void Open();
  void Close();
  bool SeekTo(std::int64_t inputSample);
  Outcome Decode(Span& span);
  bool NextFrame();
  Outcome Feed(Span& span);
  bool StartConversion(Span& span) const;
  // The decoded frame's samples after the first `drop`, converted onto the span.
  void Convert(Span& span, std::int64_t drop) const;
  [[noreturn]] void Fail(const QString& what, int error) const;

  static int ReadPacket(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t Seek(void* opaque, std::int64_t offset, int whence);

  RegularFile _file;
  std::int64_t _position = 0;
  QString _readError;
  AVIOContext* _io = nullptr;
  AVFormatContext* _format = nullptr;
  AVCodecContext* _codec = nullptr;
  AVPacket* _packet = nullptr;
  AVFrame* _frame = nullptr;
  int _stream = -1;
  std::int32_t _inputRate = 0;
  bool _drained = false;
};
