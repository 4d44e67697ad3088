#include "AudioFileReader.h"

#include <Exceptions.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <numeric>
#include <utility>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/common.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

// Containers of sound files. Anything else a probe finds (playlists, image
// sequences, concatenation lists) is refused, so a track's file never makes
// the reader open another one.
constexpr const char* kSoundContainers =
    "mov,mp4,m4a,mp3,flac,wav,w64,aiff,ogg,aac,asf,matroska,webm,caf,ape,wv,tta,au,ac3,eac3,dts,mpc,mpc8,amr";
constexpr int kIoBufferSize = 64 * 1024;
constexpr std::int64_t kProbeBytes = 64 * 1024;
// Frames converted before a span starts: the resampler's filter and the
// decoders of transform codecs settle within it.
constexpr std::int64_t kPreroll = AudioFileReader::kRate / 10;
constexpr std::int64_t kUnknown = INT64_MIN;
// Decoding errors in a row after which the file counts as unreadable.
constexpr int kMaxDecodeErrors = 100;
// Input samples converted beyond what a span lacks, for the resampler's delay.
constexpr std::int64_t kConvertSlack = 256;

QString ErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return QString::fromUtf8(text);
}

int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**) {
  return AVERROR(EPERM);
}

struct SwrDeleter {
  void operator()(SwrContext* swr) const { swr_free(&swr); }
};

} // namespace

// A resampler set up for one input format, layout and rate. Building its
// filter costs more than converting a window, so the reader keeps the last one
// for the next span and only resets it.
struct AudioFileReader::Conversion {
  std::unique_ptr<SwrContext, SwrDeleter> Swr;
  int Format = -1;
  int Rate = 0;
  AVChannelLayout Layout{};
  ~Conversion() { av_channel_layout_uninit(&Layout); }
};

// One requested span and what has been converted for it. Output frame OutStart
// stands for input sample InStart: both lie on a common grid of the two rates,
// so the resampler's phase does not depend on where decoding began.
struct AudioFileReader::Span {
  std::int64_t First = 0;
  std::int32_t Count = 0;
  std::int64_t OutStart = 0;
  std::int64_t InStart = 0;
  bool FromZero = false;        // count samples from the stream's start, not by timestamps
  std::int64_t Next = kUnknown; // input sample index of the next decoded sample
  bool Ended = false;
  std::unique_ptr<Conversion> Converter;
  std::vector<std::int16_t> Out; // interleaved, from OutStart

  std::int64_t Have() const { return static_cast<std::int64_t>(Out.size()) / kChannels; }
  std::int64_t Needed() const { return First + Count - OutStart; }
};

AudioFileReader::AudioFileReader(const FolderItem& file) : _file(file) {
  // What goes wrong is told by the exceptions; FFmpeg's own log stays silent.
  static std::once_flag quiet;
  std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
  try {
    Open();
  } catch (...) {
    Close();
    throw;
  }
}

AudioFileReader::~AudioFileReader() {
  Close();
}

void AudioFileReader::Fail(const QString& what, int error) const {
  throw IOException(QStringLiteral("\"%1\" %2: %3").arg(_file.Path(), what, ErrorText(error)));
}

void AudioFileReader::Open() {
  _position = 0;
  _drained = false;
  _allowance = kReadAllowance;
  _packet = av_packet_alloc();
  _frame = av_frame_alloc();
  auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
  _io = buffer ? avio_alloc_context(buffer, kIoBufferSize, 0, this, &ReadPacket, nullptr, &Seek) : nullptr;
  if (!_io) av_free(buffer); // owned by the context only once it exists
  _format = avformat_alloc_context();
  if (!_packet || !_frame || !_io || !_format) Fail(QStringLiteral("cannot be read"), AVERROR(ENOMEM));
  _format->pb = _io;
  _format->flags |= AVFMT_FLAG_CUSTOM_IO;
  _format->format_whitelist = av_strdup(kSoundContainers);
  _format->io_open = &RefuseOpen;
  // What a container's packets are checked for (a WAV's PCM may hide other
  // codecs) is settled within this many bytes instead of FFmpeg's 5 MB, which
  // would cost every fingerprint the probing of seconds of sound.
  _format->probesize = kProbeBytes;
  // The path only helps the probe by its extension; the bytes come from the open file.
  int r = avformat_open_input(&_format, _file.Path().toUtf8().constData(), nullptr, nullptr);
  if (r < 0) Fail(QStringLiteral("is no sound file that can be read"), r);
  const AVCodec* decoder = nullptr;
  _stream = av_find_best_stream(_format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  AVCodecParameters* parameters = _stream >= 0 ? _format->streams[_stream]->codecpar : nullptr;
  if (!parameters || parameters->sample_rate <= 0 || parameters->ch_layout.nb_channels <= 0) {
    // Some containers tell their stream's parameters only after a look at the packets.
    if ((r = avformat_find_stream_info(_format, nullptr)) < 0) Fail(QStringLiteral("holds no sound"), r);
    _stream = av_find_best_stream(_format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
  }
  if (_stream < 0) Fail(QStringLiteral("holds no sound that can be decoded"), _stream);
  parameters = _format->streams[_stream]->codecpar;
  CheckRealAudio(parameters->sample_rate, parameters->ch_layout.nb_channels,
                 parameters->bits_per_coded_sample);
  for (unsigned i = 0; i < _format->nb_streams; ++i)
    if (static_cast<int>(i) != _stream) _format->streams[i]->discard = AVDISCARD_ALL;
  _codec = avcodec_alloc_context3(decoder);
  if (!_codec) Fail(QStringLiteral("cannot be decoded"), AVERROR(ENOMEM));
  if ((r = avcodec_parameters_to_context(_codec, _format->streams[_stream]->codecpar)) < 0)
    Fail(QStringLiteral("cannot be decoded"), r);
  _codec->thread_count = 1; // one thread: the same result on every run
  _codec->pkt_timebase = _format->streams[_stream]->time_base;
  if ((r = avcodec_open2(_codec, decoder, nullptr)) < 0) Fail(QStringLiteral("cannot be decoded"), r);
  _inputRate = _codec->sample_rate;
  if (_inputRate <= 0) Fail(QStringLiteral("tells no sample rate"), AVERROR_INVALIDDATA);
  CheckRealAudio(_inputRate, _codec->ch_layout.nb_channels, 0);
}

void AudioFileReader::CheckRealAudio(std::int32_t rate, int channels, int codedBits) const {
  const auto refuse = [this](const QString& what) {
    throw IOException(QStringLiteral("\"%1\" is refused: %2").arg(_file.Path(), what));
  };
  // A rate the container does not tell (0) is taken from the decoder later.
  if (rate != 0 && (rate < kMinInputRate || rate > kMaxInputRate))
    refuse(QStringLiteral("its sample rate of %1 Hz lies outside the %2 to %3 Hz of real audio")
               .arg(rate)
               .arg(kMinInputRate)
               .arg(kMaxInputRate));
  if (channels > kMaxInputChannels || channels < 0)
    refuse(QStringLiteral("its %1 channels lie outside the 1 to %2 of real audio")
               .arg(channels)
               .arg(kMaxInputChannels));
  if (codedBits > kMaxCodedSampleBits || codedBits < 0)
    refuse(QStringLiteral("its %1 bits per sample lie outside the 1 to %2 of real audio")
               .arg(codedBits)
               .arg(kMaxCodedSampleBits));
}

void AudioFileReader::Close() {
  avcodec_free_context(&_codec);
  avformat_close_input(&_format);
  if (_io) av_freep(&_io->buffer);
  avio_context_free(&_io);
  av_packet_free(&_packet);
  av_frame_free(&_frame);
}

int AudioFileReader::ReadPacket(void* opaque, std::uint8_t* buffer, int size) {
  auto* self = static_cast<AudioFileReader*>(opaque);
  // Nothing may unwind through FFmpeg's frames: a failure is kept and raised
  // once the library has returned.
  try {
    const std::int64_t allowed = std::min<std::int64_t>(size, self->_allowance);
    const std::int64_t got = self->_file.ReadAt(self->_position, reinterpret_cast<char*>(buffer), allowed);
    if (got == 0) return AVERROR_EOF;
    self->_position += got;
    self->_bytesRead += got;
    self->_allowance -= got;
    return static_cast<int>(got);
  } catch (const RuntimeException& e) {
    self->_readError = e.Message;
  } catch (...) {
    self->_readError = QStringLiteral("\"%1\" cannot be read").arg(self->_file.Path());
  }
  return AVERROR(EIO);
}

std::int64_t AudioFileReader::Seek(void* opaque, std::int64_t offset, int whence) {
  auto* self = static_cast<AudioFileReader*>(opaque);
  const std::int64_t length = self->_file.Length();
  if (whence & AVSEEK_SIZE) return length;
  whence &= ~AVSEEK_FORCE;
  const std::int64_t base = whence == SEEK_CUR ? self->_position : whence == SEEK_END ? length : 0;
  if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END) return AVERROR(EINVAL);
  if (offset < -base) return AVERROR(EINVAL);
  self->_position = base + offset;
  return self->_position;
}

bool AudioFileReader::SeekTo(std::int64_t inputSample) {
  const AVStream* stream = _format->streams[_stream];
  const std::int64_t start = stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time;
  const std::int64_t ts =
      start + av_rescale_q(std::max<std::int64_t>(inputSample, 0), {1, _inputRate}, stream->time_base);
  const int r = inputSample <= 0 ? av_seek_frame(_format, _stream, start, AVSEEK_FLAG_BACKWARD)
                                 : avformat_seek_file(_format, _stream, INT64_MIN, ts, ts, 0);
  avcodec_flush_buffers(_codec);
  _drained = false;
  if (r >= 0) return true;
  if (inputSample > 0) return false;
  // A file that cannot even seek to its start is read again from its first byte.
  Close();
  Open();
  return true;
}

bool AudioFileReader::NextFrame() {
  int errors = 0;
  for (;;) {
    int r = avcodec_receive_frame(_codec, _frame);
    if (r == 0) return true;
    if (r == AVERROR_EOF) return false;
    if (r != AVERROR(EAGAIN)) {
      // A damaged frame is passed over, as players do; only a run of them ends the file.
      if (++errors > kMaxDecodeErrors) Fail(QStringLiteral("cannot be decoded"), r);
      continue;
    }
    if (_drained) return false;
    r = av_read_frame(_format, _packet);
    if (r < 0) {
      if (!_readError.isEmpty()) {
        const QString error = std::exchange(_readError, {});
        throw IOException(error);
      }
      avcodec_send_packet(_codec, nullptr);
      _drained = true;
      continue;
    }
    if (_packet->stream_index == _stream) {
      r = avcodec_send_packet(_codec, _packet);
      if (r < 0 && r != AVERROR_INVALIDDATA && r != AVERROR(EAGAIN) && ++errors > kMaxDecodeErrors)
        Fail(QStringLiteral("cannot be decoded"), r);
    }
    av_packet_unref(_packet);
  }
}

AudioFileReader::Outcome AudioFileReader::Feed(Span& span) {
  if (_frame->sample_rate != _inputRate) {
    if (span.Converter) return span.Ended = true, Outcome::Done; // a new rate mid-way ends the sound
    CheckRealAudio(_frame->sample_rate, _frame->ch_layout.nb_channels, 0);
    _inputRate = _frame->sample_rate;
    return Outcome::RateChanged;
  }
  const std::int64_t count = _frame->nb_samples;
  if (span.Next == kUnknown) {
    const AVStream* stream = _format->streams[_stream];
    const std::int64_t ts = _frame->best_effort_timestamp;
    if (span.FromZero)
      span.Next = 0;
    else if (ts == AV_NOPTS_VALUE)
      return Outcome::LandedLate;
    else
      span.Next =
          av_rescale_q(av_sat_sub64(ts, stream->start_time == AV_NOPTS_VALUE ? 0 : stream->start_time),
                       stream->time_base, {1, _inputRate});
    if (span.Next == kUnknown || (span.Next > span.InStart && !span.FromZero)) return Outcome::LandedLate;
  }
  // Compared before subtracting: a damaged timestamp can lie anywhere in 64 bits.
  const std::int64_t drop = span.Next >= span.InStart          ? 0
                            : span.Next < span.InStart - count ? count
                                                               : span.InStart - span.Next;
  span.Next += count;
  if (drop == count) return Outcome::Done;
  if (!span.Converter) {
    CheckRealAudio(_frame->sample_rate, _frame->ch_layout.nb_channels, 0);
    if (!StartConversion(span)) return Outcome::NoConversion;
  } else if (_frame->format != span.Converter->Format ||
             _frame->ch_layout.nb_channels != span.Converter->Layout.nb_channels) {
    span.Ended = true; // a stream that changes its layout mid-way ends here
    return Outcome::Done;
  }
  Convert(span, drop);
  return Outcome::Done;
}

bool AudioFileReader::StartConversion(Span& span) {
  auto conversion = std::make_unique<Conversion>();
  conversion->Format = _frame->format;
  conversion->Rate = _inputRate;
  if (av_channel_layout_copy(&conversion->Layout, &_frame->ch_layout) < 0) return false;
  if (conversion->Layout.order == AV_CHANNEL_ORDER_UNSPEC)
    av_channel_layout_default(&conversion->Layout, conversion->Layout.nb_channels);
  // The same input as the last span's: its resampler, reset, converts exactly
  // as a new one would.
  if (_spare && _spare->Format == conversion->Format && _spare->Rate == conversion->Rate &&
      av_channel_layout_compare(&_spare->Layout, &conversion->Layout) == 0) {
    span.Converter = std::move(_spare);
    return swr_init(span.Converter->Swr.get()) >= 0;
  }
  AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
  SwrContext* swr = nullptr;
  if (swr_alloc_set_opts2(&swr, &stereo, AV_SAMPLE_FMT_S16, kRate, &conversion->Layout,
                          static_cast<AVSampleFormat>(conversion->Format), _inputRate, 0, nullptr) < 0)
    return false;
  conversion->Swr.reset(swr);
  span.Converter = std::move(conversion);
  return swr_init(swr) >= 0;
}

void AudioFileReader::Convert(Span& span, std::int64_t drop) const {
  // In pieces, each about what the span still lacks: the rest of a long frame
  // (a PCM packet of a low rate holds minutes of sound) is never converted.
  for (std::int64_t at = drop; at < _frame->nb_samples && span.Have() < span.Needed();) {
    const std::int64_t lacking = (span.Needed() - span.Have()) * _inputRate / kRate + kConvertSlack;
    const std::int64_t count = std::min<std::int64_t>(_frame->nb_samples - at, lacking);
    ConvertPiece(span, at, count);
    at += count;
  }
}

void AudioFileReader::ConvertPiece(Span& span, std::int64_t from, std::int64_t count) const {
  const auto format = static_cast<AVSampleFormat>(span.Converter->Format);
  const int width = av_get_bytes_per_sample(format);
  const int channels = span.Converter->Layout.nb_channels;
  std::vector<const std::uint8_t*> in(static_cast<std::size_t>(channels));
  if (av_sample_fmt_is_planar(format))
    for (int c = 0; c < channels; ++c)
      in[c] = _frame->extended_data[c] + from * width;
  else
    in[0] = _frame->extended_data[0] + from * width * channels;
  const int n = static_cast<int>(count);
  SwrContext* swr = span.Converter->Swr.get();
  const int capacity = swr_get_out_samples(swr, n);
  if (capacity < 0) Fail(QStringLiteral("cannot be converted"), capacity);
  const std::size_t had = span.Out.size();
  span.Out.resize(had + static_cast<std::size_t>(capacity) * kChannels);
  auto* out = reinterpret_cast<std::uint8_t*>(span.Out.data() + had);
  const int got = swr_convert(swr, &out, capacity, in.data(), n);
  if (got < 0) Fail(QStringLiteral("cannot be converted"), got);
  span.Out.resize(had + static_cast<std::size_t>(got) * kChannels);
}

// The stream ended after the last sample decoded, or, with none decoded, at
// or before the point sought.
void AudioFileReader::NoteSoundEnd(const Span& span) {
  if (_inputRate <= 0) return;
  const std::int64_t input = span.Next == kUnknown ? span.InStart : span.Next;
  const std::int64_t end = av_rescale(std::max<std::int64_t>(input, 0), kRate, _inputRate);
  _soundEnd = _soundEnd ? std::min(*_soundEnd, end) : end;
}

AudioFileReader::Outcome AudioFileReader::Decode(Span& span) {
  while (span.Have() < span.Needed() && !span.Ended) {
    if (!NextFrame()) {
      NoteSoundEnd(span);
      break;
    }
    if (const Outcome o = Feed(span); o != Outcome::Done) return o;
  }
  if (span.Converter && span.Have() < span.Needed()) {
    // The end of the sound: what the resampler still holds.
    SwrContext* swr = span.Converter->Swr.get();
    const int capacity = std::max(swr_get_out_samples(swr, 0), 0);
    const std::size_t had = span.Out.size();
    span.Out.resize(had + static_cast<std::size_t>(capacity) * kChannels);
    auto* out = reinterpret_cast<std::uint8_t*>(span.Out.data() + had);
    const int got = swr_convert(swr, &out, capacity, nullptr, 0);
    span.Out.resize(had + static_cast<std::size_t>(std::max(got, 0)) * kChannels);
  }
  return Outcome::Done;
}

std::optional<std::vector<std::int16_t>> AudioFileReader::Read(std::int64_t first, std::int32_t count) {
  std::vector<std::int16_t> frames(static_cast<std::size_t>(std::max(count, 0)) * kChannels, 0);
  if (count <= 0 || first + count <= 0) return frames;
  // Tries: a seek to the span, one further back for a container that seeks
  // coarsely, then a reading from the very start that counts samples.
  for (int attempt = 0; attempt < 4; ++attempt) {
    const std::int64_t common = std::gcd<std::int64_t>(_inputRate, kRate);
    const std::int64_t stepOut = kRate / common, stepIn = _inputRate / common;
    Span span;
    span.First = first;
    span.Count = count;
    span.OutStart = first - kPreroll <= 0 ? 0 : (first - kPreroll) / stepOut * stepOut;
    span.InStart = span.OutStart / stepOut * stepIn;
    const std::int64_t target = attempt == 0   ? span.InStart
                                : attempt == 1 ? span.InStart - 10LL * _inputRate
                                               : 0;
    span.FromZero = target <= 0 && attempt >= 2;
    _allowance = kReadAllowance;
    if (!SeekTo(target <= 0 ? 0 : target)) continue;
    const Outcome outcome = Decode(span);
    if (span.Converter) _spare = std::move(span.Converter);
    if (outcome == Outcome::NoConversion) return std::nullopt;
    if (outcome != Outcome::Done) continue;
    for (std::int64_t i = 0; i < count; ++i) {
      const std::int64_t at = first + i - span.OutStart;
      if (at < 0 || at >= span.Have()) continue;
      frames[2 * i] = span.Out[2 * at];
      frames[2 * i + 1] = span.Out[2 * at + 1];
    }
    return frames;
  }
  throw IOException(QStringLiteral("\"%1\": the sound at %2 s cannot be found")
                        .arg(_file.Path(), QString::number(first / double(kRate))));
}
