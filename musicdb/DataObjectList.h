#pragma once
// The data objects of a track, playlist or playlist item, kept as where each
// lies in its record's bytes, its type and, for a text, where its text lies:
// an object is read from those bytes when it is asked for, and a text decoded
// straight from them. A library's tracks carry a handful of texts each; kept
// as objects they would cost several times the bytes they were read from.

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

class BaseMHODElement;
class BinaryStream;
class DatabaseDevice;
class RecordBytes;
class StringMHOD;

class DataObjectList {
public:
  // Room for `count` objects at once.
  void Reserve(std::size_t count) { _entries.reserve(count); }
  // Reads the data object at the stream's position in passing (MHODFactory)
  // and notes it, `recordStart` being where its record begins; whether its
  // header passed its check.
  bool ReadOne(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream, std::int64_t recordStart);

  std::size_t Size() const { return _entries.size(); }
  bool HasType(std::int32_t type) const;
  // Every object, read anew from `bytes`, the record's own.
  std::vector<std::shared_ptr<BaseMHODElement>> Objects(const RecordBytes& bytes) const;
  // The first text object of `type`, read anew from `bytes`; null when there is none.
  std::shared_ptr<StringMHOD> TextObject(const RecordBytes& bytes, std::int32_t type) const;
  // That object's text; "" when there is none.
  QString Text(const RecordBytes& bytes, std::int32_t type) const;
  // The sum of every object's GetSectionSize.
  std::int64_t SectionSizes(const RecordBytes& bytes) const;

private:
  // Offsets count from the record's start.
  struct Entry {
    std::uint32_t Offset;
    std::int32_t Type;
    std::uint32_t TextOffset; // a text object's text; 0 for other objects
    std::uint32_t TextSize;
  };
  const Entry* FirstText(std::int32_t type) const;

  std::vector<Entry> _entries;
};
