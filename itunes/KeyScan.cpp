/*
 * Each search starts just past the last </key>, and the handler is given that position, where the
 * value follows.
 */
#include "KeyScan.h"

namespace KeyScan {

namespace {
const ElfData& StartKeyTag() {
  static const ElfData tag(QByteArrayLiteral("<key>"));
  return tag;
}
const ElfData& EndKeyTag() {
  static const ElfData tag(QByteArrayLiteral("</key>"));
  return tag;
}
} // namespace

std::optional<ParseError> Run(const ElfData& buffer, ElfDataParser& tok) {
  std::int64_t q = 0;
  for (;;) {
    const std::int64_t p = buffer.InStr(q + 1, ElfData::End, StartKeyTag());
    if (p == 0) return std::nullopt;
    const std::int64_t k = p + StartKeyTag().Length();
    const std::int64_t e = buffer.InStr(k, ElfData::End, EndKeyTag());
    if (e == 0) return ParseError(QStringLiteral("Missing </key>"), k);
    q = e + EndKeyTag().Length();
    // In "<key> Name </key>" at position 1, k is 6 and e is 12; s = 7 and t = 10 trim the key to
    // four bytes, and q is 18.
    const std::int64_t s = buffer.OutWhite(k, e - 1);
    const std::int64_t t = buffer.OutRevWhite(k, e - 1);
    // An empty or all-white key matches no handler.
    if (s != 0 && t >= s) tok.ProcessToken(buffer, s, t + 1 - s, q);
  }
}

} // namespace KeyScan
