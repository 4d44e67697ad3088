/*
 * Builds a runtime exception's message and its what() text, "TypeName: Message", made on first ask
 * and kept.
 */
#include "Exceptions.h"

RuntimeException::RuntimeException(QString message, int errorNumber)
    : Message(std::move(message)), ErrorNumber(errorNumber), Stack() {}

const char* RuntimeException::what() const noexcept {
  try {
    if (_what.empty()) _what = std::string(TypeName()) + ": " + Message.toStdString();
    return _what.c_str();
  } catch (...) {
    // Where building the text throws, the type name alone is returned, so what() itself never
    // throws.
    return TypeName();
  }
}
