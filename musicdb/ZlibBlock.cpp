/*
 * Inflates one zlib stream into an anonymous memory mapping sized to the caller's bound. Output
 * owns the mapping, and Inflater drives zlib over it in steps of at most 2^30 bytes and reports
 * why it stopped. Inflate ties them together: it maps the room, runs a temporary Inflater, hands
 * back the pages past what was written, and wraps the written bytes in a QByteArray without
 * copying. The shared Output goes into the result's Owner, so the mapping lasts as long as anyone
 * holds it.
 */
#include "ZlibBlock.h"

#include <algorithm>
#include <sys/mman.h>
#include <zlib.h>

namespace ZlibBlock {
namespace {

// zlib counts in 32-bit units; larger inputs and outputs go in pieces.
constexpr std::int64_t kMaxStep = 1 << 30;

// Anonymous pages for the whole bound, taken from the system only as they are
// written; the data fill them from the start, so large pages are preferred.
class Output {
public:
  // A negative bound clamps to 0, and no mapping is made for 0.
  explicit Output(std::int64_t capacity) : _capacity(std::max<std::int64_t>(capacity, 0)) {
    if (_capacity == 0) return;
    // MAP_NORESERVE keeps the whole bound from being charged up front, so a large bound costs only
    // the pages that are written.
    void* data = ::mmap(nullptr, static_cast<std::size_t>(_capacity), PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    // With capacity 0 and no data, Keep and the destructor do nothing, and Inflate reports the
    // missing room.
    if (data == MAP_FAILED) {
      _capacity = 0;
      return;
    }
    _data = static_cast<char*>(data);
    ::madvise(_data, static_cast<std::size_t>(_capacity), MADV_HUGEPAGE);
  }
  ~Output() {
    if (_data) ::munmap(_data, static_cast<std::size_t>(_capacity));
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  char* Data() const { return _data; }
  std::int64_t Capacity() const { return _capacity; }
  // What was not written is given back at once.
  void Keep(std::int64_t size) {
    const std::int64_t page = 4096;
    // The kept size is rounded up to whole pages, so 5000 bytes keep 8192 and everything from 8192
    // to the capacity is returned.
    const std::int64_t kept = (size + page - 1) / page * page;
    if (_data && kept < _capacity)
      ::madvise(_data + kept, static_cast<std::size_t>(_capacity - kept), MADV_DONTNEED);
  }

private:
  char* _data = nullptr;
  std::int64_t _capacity;
};

class Inflater {
public:
  // inflateInit needs zalloc, zfree and opaque set; the value-initialised _stream leaves them
  // null, which selects zlib's own allocators.
  Inflater() { _ok = inflateInit(&_stream) == Z_OK; }
  ~Inflater() {
    if (_ok) inflateEnd(&_stream);
  }
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;

  // Inflates `in` into `out`; how many bytes came, and in `problem` what stopped it early.
  std::int64_t Run(const QByteArray& in, const Output& out, QString& problem);

private:
  z_stream _stream{};
  bool _ok = false;
};

std::int64_t Inflater::Run(const QByteArray& in, const Output& out, QString& problem) {
  if (!_ok) {
    problem = QStringLiteral("zlib cannot start");
    return 0;
  }
  // Empty input is reported as a stream cut short, with nothing inflated.
  if (in.isEmpty()) {
    problem = QStringLiteral("the compressed data end before the stream does (0 bytes inflated)");
    return 0;
  }
  std::int64_t produced = 0;
  std::int64_t consumed = 0;
  for (;;) {
    // This check runs before each call, so a stream that ends exactly at the bound breaks on
    // Z_STREAM_END first and is not reported.
    if (produced == out.Capacity()) {
      problem = QStringLiteral("the inflated data pass the limit of %1 bytes").arg(out.Capacity());
      break;
    }
    // Both windows are rebuilt on each pass from the running totals, so inputs and outputs past
    // kMaxStep go through in pieces. The const_cast is needed only because zlib's next_in is not
    // const.
    _stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in.constData())) + consumed;
    _stream.avail_in = static_cast<uInt>(std::min<std::int64_t>(kMaxStep, in.size() - consumed));
    _stream.next_out = reinterpret_cast<Bytef*>(out.Data()) + produced;
    _stream.avail_out = static_cast<uInt>(std::min<std::int64_t>(kMaxStep, out.Capacity() - produced));
    const uInt inBefore = _stream.avail_in;
    const uInt outBefore = _stream.avail_out;
    const int status = inflate(&_stream, Z_NO_FLUSH);
    consumed += inBefore - _stream.avail_in;
    produced += outBefore - _stream.avail_out;
    if (status == Z_STREAM_END) break;
    // Z_BUF_ERROR with input left means only the output window filled. The loop then goes on, and
    // the capacity check at its top decides whether to stop.
    if (status == Z_BUF_ERROR && consumed == in.size()) {
      problem =
          QStringLiteral("the compressed data end before the stream does (%1 bytes inflated)").arg(produced);
      break;
    }
    // Any other status, such as a data, memory or dictionary error, ends the run with zlib's
    // message when it gives one.
    if (status != Z_OK && status != Z_BUF_ERROR) {
      problem = QStringLiteral("damaged compressed data at byte %1 (%2)")
                    .arg(consumed)
                    .arg(QString::fromLatin1(_stream.msg ? _stream.msg : "no detail"));
      break;
    }
  }
  // The bytes inflated before any problem are still returned, so the caller can read a partial
  // database.
  return produced;
}

} // namespace

Inflated Inflate(const QByteArray& compressed, std::int64_t maxOutput) {
  auto output = std::make_shared<Output>(maxOutput);
  Inflated result;
  // With a bound of 0 there is no mapping, yet Run still goes ahead: non-empty input stops at once
  // as passing the limit of 0 bytes.
  if (maxOutput > 0 && !output->Data()) {
    result.Problem = QStringLiteral("no room for %1 inflated bytes").arg(maxOutput);
    return result;
  }
  // The temporary Inflater is destroyed after this statement, which calls inflateEnd.
  const std::int64_t size = Inflater().Run(compressed, *output, result.Problem);
  output->Keep(size);
  result.Bytes = QByteArray::fromRawData(output->Data(), static_cast<qsizetype>(size));
  // shared_ptr<Output> converts to shared_ptr<const void>, so the mapping stays alive while Bytes
  // is in use.
  result.Owner = std::move(output);
  return result;
}

} // namespace ZlibBlock
