#pragma once
// The data objects of a track, playlist or playlist item, kept as where each
// lies in its record's bytes, its type and, for a text, where its text lies:
// an object is read from those bytes when it is asked for, and a text decoded
// straight from them. A library's tracks carry a handful of texts each; kept
// as objects they would cost several times the bytes they were read from.
// Objects of one type that follow one another at one spacing are kept as the
// first and how many like it follow: a record of millions of alike objects
// keeps a few words, not a word for each.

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
  // Room for `count` objects at once, at most a few dozen.
  void Reserve(std::size_t count);
  // Reads the data object at the stream's position in passing (MHODFactory)
  // and notes it, `recordStart` being where its record begins; whether its
  // header passed its check.
  bool ReadOne(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream, std::int64_t recordStart);

  std::size_t Size() const { return _size; }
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
  // `Count` objects of the type of entry `Index` that follow it, each
  // `Spacing` bytes after the one before.
  struct Repeat {
    std::size_t Index;
    std::uint32_t Spacing;
    std::uint32_t Count;
  };
  void Add(const Entry& entry);
  const Entry* FirstText(std::int32_t type) const;
  // Calls `visit` with the offset of every object, in file order.
  template <class Visit> void ForEachOffset(Visit visit) const;

  std::vector<Entry> _entries;
  std::vector<Repeat> _repeats;
  std::size_t _size = 0;
};
