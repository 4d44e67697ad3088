#pragma once
// Inflation of one zlib stream held in memory, bounded by an absolute output
// size: a damaged stream or one that would grow past the bound gives what was
// inflated until then, never more memory.

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace ZlibBlock {

struct Inflated {
  QByteArray Bytes;
  // Empty when the whole stream was inflated; else what stopped it.
  QString Problem;
};

Inflated Inflate(const QByteArray& compressed, std::int64_t maxOutput);

} // namespace ZlibBlock
