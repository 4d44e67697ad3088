#pragma once
// A data object that carries a text.

#include "BaseMHODElement.h"

class StringMHOD : public BaseMHODElement {
public:
  virtual QString Data() const { return {}; }

protected:
  // How many bytes of its text the data object that starts at `start` holds
  // from the stream's position, its length field reading `length`: that many
  // when they lie before the end of data, else what is left, and the length is
  // damage. The field is unsigned: whatever sign a writer meant, a length the
  // record cannot hold is told, never taken for an empty text.
  static std::int64_t TextBytesHeld(BinaryStream& stream, std::uint32_t length, std::int64_t start);
};
