#pragma once
// The failure result of the library's section parsers.

#include <QString>
#include <cstdint>

class ParseError {
public:
  ParseError() = default;
  ParseError(QString message, std::int64_t position) : Message(std::move(message)), Position(position) {}

  QString Message;
  // 1-based byte position in the buffer that was being parsed.
  std::int64_t Position = 0;
};
