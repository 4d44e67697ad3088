#pragma once
// What the records of the music database share beyond the record core. Each
// keeps its own bytes (RecordBytes) and answers for its fields, texts and
// header tail from them: read from a database whose buffer stays alive, a
// record is a view of that buffer, not a copy of every field. None is ever
// written back.

#include <BaseDatabaseElement.h>
#include <DatabaseStream.h>
#include <IDatabaseElement.h>
#include <RecordBytes.h>
#include <Saturate.h>

class DataObjectList;

class MusicRecord : public BaseDatabaseElement {
public:
  virtual void Write(BinaryStream&) {}
  QByteArray UnusedHeader() const override;

  // A new record to be read from `stream`: made in the blocks of a database
  // stream that keeps its bytes alive, and then keeping views of them.
  template <class Record, class... Arguments>
  static std::shared_ptr<Record> Make(BinaryStream& stream, Arguments&&... arguments);

protected:
  // Steps over the header's tail, which the record's bytes hold; a tail the
  // data cut short is damage.
  void ReadToHeaderEnd(BinaryStream& stream) override;
  // The same from wherever the stream stands in the header of the record that
  // starts at `start`: its fields are read from the record's bytes when asked.
  void SkipToHeaderEnd(BinaryStream& stream, std::int64_t start);
  // Reads a record whose children are all data objects (a track, a playlist
  // item): its start (`identifier`), total size and count, then the children
  // into `objects`, inside the total size; the fixed fields stay in the bytes.
  void ReadWithDataObjects(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                           const QString& identifier, DataObjectList& objects);
  // Takes the bytes from `start` to where the stream stands as the record's own.
  void KeepBytes(const BinaryStream& stream, std::int64_t start);
  const RecordBytes& Bytes() const { return _bytes; }
  // The little-endian field at `offset` of the record (0 where its bytes end).
  template <class T> T Field(std::int64_t offset) const { return _bytes.Word<T>(offset); }
  // The header size plus the sizes of every child of `lists`, saturated.
  template <class... Lists> std::int32_t HeaderSizePlus(const Lists&... lists) const;

private:
  RecordBytes _bytes;
};
static_assert(IDatabaseElement<MusicRecord>);

template <class Record, class... Arguments>
std::shared_ptr<Record> MusicRecord::Make(BinaryStream& stream, Arguments&&... arguments) {
  DatabaseStream* database = DatabaseStream::Of(stream);
  if (!database || !database->KeepsBytes())
    return std::make_shared<Record>(std::forward<Arguments>(arguments)...);
  auto record = database->Make<Record>(std::forward<Arguments>(arguments)...);
  record->KeepViews(true);
  return record;
}

template <class... Lists> std::int32_t MusicRecord::HeaderSizePlus(const Lists&... lists) const {
  std::int64_t size = _headerSize;
  const auto add = [&size](const auto& list) {
    for (const auto& child : list)
      size += child->GetSectionSize();
  };
  (add(lists), ...);
  return platform::SaturatingCast<std::int32_t>(size);
}
