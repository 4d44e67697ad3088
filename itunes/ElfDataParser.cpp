/*
 * Keys are stored as UTF-8 bytes, so ProcessToken looks up raw buffer bytes without decoding them;
 * the value position passes through untouched.
 */
#include "ElfDataParser.h"

void ElfDataParser::TokenHandler(const QString& key, Handler handler) {
  _handlers.insert(key.toUtf8(), std::move(handler));
}

void ElfDataParser::ProcessToken(const ElfData& buffer, std::int64_t start, std::int64_t count,
                                 std::int64_t position) {
  if (count <= 0 || start < 1) return;
  const auto it = _handlers.constFind(buffer.Mid(start, count).Bytes());
  if (it != _handlers.constEnd()) (*it)(buffer, start, count, position);
}
