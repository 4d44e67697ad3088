#pragma once
// The data objects of a track, playlist or playlist item, kept as where each
// lies in its record's bytes and its type: an object, or a text, is read from
// those bytes when it is asked for. A library's tracks carry a handful of
// texts each; kept as objects they would cost several times the bytes they
// were read from. Objects of one type that follow one another at one spacing
// are kept as one run, so a record of millions of alike objects keeps a few
// words, not a word for each.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class BaseMHODElement;
class BinaryStream;
class DatabaseDevice;
class RecordBytes;
class StringMHOD;

class DataObjectList {
public:
  // Room for the first of `count` objects at once; the rest as they come.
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
  // `Count` objects of `Type`, the first at `Offset` from the record's start,
  // each `Spacing` bytes after the one before.
  struct Run {
    std::uint32_t Offset;
    std::int32_t Type;
    std::uint32_t Spacing;
    std::uint32_t Count;
  };
  void Add(std::uint32_t offset, std::int32_t type);
  // Where the first text object of `type` lies.
  std::optional<std::uint32_t> FirstText(std::int32_t type) const;
  // Calls `visit` with the offset of every object, in file order.
  template <class Visit> void ForEachOffset(Visit visit) const;

  std::vector<Run> _runs;
  std::size_t _size = 0;
};
