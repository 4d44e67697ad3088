/*
 * Each MoveNext searches from _next, takes the bytes before the separator and moves _next past it;
 * Length() + 2 marks the end.
 */
#include "ElfDataFields.h"

ElfDataFields::ElfDataFields(ElfData buffer, ElfData separator)
    : _buffer(std::move(buffer)), _separator(std::move(separator)) {
  if (_buffer.IsEmpty() || _separator.IsEmpty()) _next = _buffer.Length() + 2;
}

bool ElfDataFields::MoveNext() {
  // After a trailing separator _next is Length() + 1, which still yields one empty last piece.
  if (_next > _buffer.Length() + 1) return false;
  const std::int64_t found = _buffer.InStr(_next, ElfData::End, _separator);
  if (found == 0) {
    _current = _buffer.Range(_next, _buffer.Length() + 1);
    _next = _buffer.Length() + 2;
  } else {
    _current = _buffer.Range(_next, found);
    _next = found + _separator.Length();
  }
  return true;
}
