#pragma once
// What the records of the music database share beyond the record core: the
// outcome of their header check, and the loop that reads a record's children.

#include <BaseDatabaseElement.h>
#include <BinaryStream.h>
#include <Cooperative.h>
#include <IDatabaseElement.h>
#include <Saturate.h>
#include <limits>

class MusicRecord : public BaseDatabaseElement, public IDatabaseElement {
public:
  // No record of the music database is ever written back.
  void Write(BinaryStream&) override {}
  // True once a read found the record's identifier and a large enough header.
  bool HeaderValid() const { return _headerValid; }

  // Reads up to `count` children (none for 0 or less) with `readOne`, which
  // reads one child, says whether its header check passed and returns it. The
  // loop ends at the end of the data, when a child consumed nothing, and at the
  // second failed header check in a row: a damaged stretch is kept as one failed
  // child instead of one object per 8 bytes. It gives way after each child.
  template <class Child, class ReadOne>
  static void ReadChildRecords(std::int64_t count, BinaryStream& stream,
                               std::vector<std::shared_ptr<Child>>& children, ReadOne readOne);
  static constexpr std::int64_t kUntilEndOfData = std::numeric_limits<std::int64_t>::max();

protected:
  // The header size plus the sizes of every child of `lists`, saturated.
  template <class... Lists> std::int32_t HeaderSizePlus(const Lists&... lists) const;

  // The record core's start of every record (device, identifier, header size,
  // check), remembering the outcome.
  bool StartRecord(const std::shared_ptr<iPod>& device, BinaryStream& stream, const QString& identifier) {
    _headerValid = ReadRecordStart(device, stream, identifier);
    return _headerValid;
  }

private:
  bool _headerValid = false;
};

template <class Child, class ReadOne>
void MusicRecord::ReadChildRecords(std::int64_t count, BinaryStream& stream,
                                   std::vector<std::shared_ptr<Child>>& children, ReadOne readOne) {
  bool previousFailed = false;
  for (std::int64_t i = 0; i < count && stream.Remaining() > 0; ++i) {
    const std::int64_t start = stream.Position();
    bool valid = false;
    std::shared_ptr<Child> child = readOne(valid);
    platform::Yield();
    if (!valid && previousFailed) break;
    children.push_back(std::move(child));
    previousFailed = !valid;
    if (stream.Position() == start) break;
  }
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
