#pragma once
// Inflation of one zlib stream held in memory, bounded by an absolute output
// size: a damaged stream or one that would grow past the bound gives what was
// inflated until then, never more memory. The output goes straight into room
// for the bound that takes memory only as it is written: nothing is moved or
// copied as the data grow.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>

namespace ZlibBlock {

struct Inflated {
  // The inflated bytes, kept alive by Owner.
  QByteArray Bytes;
  std::shared_ptr<const void> Owner;
  // Empty when the whole stream was inflated; else what stopped it.
  QString Problem;
};

Inflated Inflate(const QByteArray& compressed, std::int64_t maxOutput);

} // namespace ZlibBlock
