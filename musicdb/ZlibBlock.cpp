#include "ZlibBlock.h"

#include <algorithm>
#include <zlib.h>

namespace ZlibBlock {
namespace {

constexpr std::int64_t kFirstCapacity = 1 << 20;
// zlib counts in 32-bit units; larger inputs are fed in pieces.
constexpr std::int64_t kMaxStep = 1 << 30;

class Inflater {
public:
  Inflater() { _ok = inflateInit(&_stream) == Z_OK; }
  ~Inflater() {
    if (_ok) inflateEnd(&_stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  Inflated Run(const QByteArray& in, std::int64_t maxOutput);

private:
  z_stream _stream{};
  bool _ok = false;
};

Inflated Inflater::Run(const QByteArray& in, std::int64_t maxOutput) {
  Inflated result;
  if (!_ok) {
    result.Problem = QStringLiteral("zlib cannot start");
    return result;
  }
  QByteArray& out = result.Bytes;
  std::int64_t produced = 0;
  std::int64_t consumed = 0;
  for (;;) {
    if (produced == out.size()) {
      if (produced >= maxOutput) {
        result.Problem = QStringLiteral("the inflated data pass the limit of %1 bytes").arg(maxOutput);
        break;
      }
      out.resize(std::min(maxOutput, std::max(kFirstCapacity, 2 * produced)));
    }
    _stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData())) + consumed;
    _stream.avail_in = static_cast<uInt>(std::min<std::int64_t>(kMaxStep, in.size() - consumed));
    _stream.next_out = reinterpret_cast<Bytef*>(out.data()) + produced;
    _stream.avail_out = static_cast<uInt>(std::min<std::int64_t>(kMaxStep, out.size() - produced));
    const uInt inBefore = _stream.avail_in;
    const uInt outBefore = _stream.avail_out;
    const int status = inflate(&_stream, Z_NO_FLUSH);
    consumed += inBefore - _stream.avail_in;
    produced += outBefore - _stream.avail_out;
    if (status == Z_STREAM_END) break;
    if (status == Z_BUF_ERROR && consumed == in.size()) {
      result.Problem =
          QStringLiteral("the compressed data end before the stream does (%1 bytes inflated)").arg(produced);
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      result.Problem = QStringLiteral("damaged compressed data at byte %1 (%2)")
                           .arg(consumed)
                           .arg(QString::fromLatin1(_stream.msg ? _stream.msg : "no detail"));
      break;
    }
  }
  out.truncate(produced);
  return result;
}

} // namespace

Inflated Inflate(const QByteArray& compressed, std::int64_t maxOutput) {
  return Inflater().Run(compressed, maxOutput);
}

} // namespace ZlibBlock
