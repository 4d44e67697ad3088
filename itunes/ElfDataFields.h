#pragma once
// Walks the pieces of a buffer between occurrences of a separator: the bytes
// before the first one, between two, and after the last. An empty buffer has no
// pieces; a separator never belongs to a piece.

#include "ElfData.h"

class ElfDataFields {
public:
  ElfDataFields(ElfData buffer, ElfData separator);

  // Moves to the next piece; false after the last one.
  bool MoveNext();
  const ElfData& Current() const { return _current; }

private:
  ElfData _buffer;
  ElfData _separator;
  ElfData _current;
  std::int64_t _next = 1; // where the next piece begins; past the end when done
};
