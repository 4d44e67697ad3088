/*
 * Scans the bytes once; at each '&' the text up to the next ';' goes to Replacement, which maps
 * the five names or passes numeric bodies to CharacterReference, and when either gives nothing the
 * '&' is copied as an ordinary byte.
 */
#include "DecodeHTMLEntities.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace DecodeHTMLEntities {

namespace {

constexpr qsizetype kLongestReference = 12; // "&#x10FFFF;" with room for leading zeros

std::optional<char32_t> CharacterReference(QByteArrayView body) {
  const bool hex = body.startsWith("#x") || body.startsWith("#X");
  const QByteArrayView digits = body.sliced(hex ? 2 : 1);
  if (digits.isEmpty()) return std::nullopt;
  char32_t value = 0;
  for (const char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    value = value * (hex ? 16 : 10) + static_cast<char32_t>(digit);
    // Checked after every digit, so no value can overflow; leading zeros keep it at zero and pass,
    // while "#x110000" fails on its last digit.
    if (value > 0x10FFFF) return std::nullopt;
  }
  // Zero and UTF-16 surrogate halves name no character.
  if (value == 0 || (value >= 0xD800 && value <= 0xDFFF)) return std::nullopt;
  return value;
}

std::optional<QByteArray> Replacement(QByteArrayView body) {
  if (body == "amp") return QByteArray("&");
  if (body == "lt") return QByteArray("<");
  if (body == "gt") return QByteArray(">");
  if (body == "quot") return QByteArray("\"");
  if (body == "apos") return QByteArray("'");
  if (!body.startsWith('#')) return std::nullopt;
  const auto code = CharacterReference(body);
  if (!code) return std::nullopt;
  return QString::fromUcs4(&*code, 1).toUtf8();
}

} // namespace

ElfData DecodeHTMLEntities(const ElfData& input) {
  const QByteArray& in = input.Bytes();
  if (!in.contains('&')) return input;
  QByteArray out;
  out.reserve(in.size());
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] == '&') {
      const qsizetype semicolon = in.indexOf(';', i + 1);
      // indexOf gives -1 when no ';' follows, which fails the first test; "&amp;" spans 4, well
      // inside the limit.
      if (semicolon > i && semicolon - i <= kLongestReference) {
        if (auto text = Replacement(QByteArrayView(in).sliced(i + 1, semicolon - i - 1))) {
          out += *text;
          // The loop's ++i then steps past the ';'.
          i = semicolon;
          continue;
        }
      }
    }
    out += in[i];
  }
  return ElfData(std::move(out));
}

} // namespace DecodeHTMLEntities
