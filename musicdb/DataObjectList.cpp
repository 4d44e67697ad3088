#include "DataObjectList.h"

#include "MHODFactory.h"
#include "UnicodeMHOD.h"

#include <BinaryStream.h>
#include <Cooperative.h>
#include <RecordBytes.h>
#include <StringMHOD.h>
#include <algorithm>

namespace {

// The data object that the record's read found at `offset`, read anew from
// the record's bytes, bounded as that read was.
std::shared_ptr<BaseMHODElement> ObjectAt(const RecordBytes& bytes, std::uint32_t offset) {
  BinaryStream stream(QByteArray::fromRawData(bytes.Data(), static_cast<qsizetype>(bytes.Size())));
  stream.LittleEndian = true;
  stream.SetPosition(offset);
  return MHODFactory::ReadMHOD(nullptr, stream);
}

} // namespace

void DataObjectList::Reserve(std::size_t count) {
  // A count of millions is most often of alike objects, kept as one.
  constexpr std::size_t kAtOnce = 64;
  _entries.reserve(std::min(count, kAtOnce));
}

bool DataObjectList::ReadOne(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                             std::int64_t recordStart) {
  const auto offset = static_cast<std::uint32_t>(stream.Position() - recordStart);
  // Where the record begins in memory, to tell where the text lies from it.
  const char* record = stream.Peek(0) ? stream.Peek(0) - offset : nullptr;
  const MHODFactory::Seen seen = MHODFactory::SkipMHOD(device, stream);
  Entry entry{offset, seen.Type, 0, 0};
  if (record && seen.Text) {
    entry.TextOffset = static_cast<std::uint32_t>(seen.Text - record);
    entry.TextSize = static_cast<std::uint32_t>(seen.TextSize);
  }
  Add(entry);
  return seen.HeaderValid;
}

void DataObjectList::Add(const Entry& entry) {
  ++_size;
  // Only the first object of a type is asked for its text: those like it that
  // follow at one spacing need no more than their count.
  if (!_entries.empty() && _entries.back().Type == entry.Type) {
    const std::size_t last = _entries.size() - 1;
    const std::uint32_t from = _entries.back().Offset;
    if (_repeats.empty() || _repeats.back().Index != last) {
      if (entry.Offset > from) {
        _repeats.push_back({last, entry.Offset - from, 1});
        return;
      }
    } else if (Repeat& repeat = _repeats.back();
               std::uint64_t{from} + std::uint64_t{repeat.Spacing} * (repeat.Count + 1) == entry.Offset) {
      ++repeat.Count;
      return;
    }
  }
  _entries.push_back(entry);
}

template <class Visit> void DataObjectList::ForEachOffset(Visit visit) const {
  auto repeat = _repeats.begin();
  for (std::size_t i = 0; i < _entries.size(); ++i) {
    visit(_entries[i].Offset);
    if (repeat == _repeats.end() || repeat->Index != i) continue;
    for (std::uint32_t n = 1; n <= repeat->Count; ++n)
      visit(static_cast<std::uint32_t>(_entries[i].Offset + std::uint64_t{repeat->Spacing} * n));
    ++repeat;
  }
}

bool DataObjectList::HasType(std::int32_t type) const {
  for (const Entry& entry : _entries)
    if (entry.Type == type) return true;
  return false;
}

const DataObjectList::Entry* DataObjectList::FirstText(std::int32_t type) const {
  if (!MHODFactory::IsTextType(type)) return nullptr;
  for (const Entry& entry : _entries)
    if (entry.Type == type) return &entry;
  return nullptr;
}

std::vector<std::shared_ptr<BaseMHODElement>> DataObjectList::Objects(const RecordBytes& bytes) const {
  std::vector<std::shared_ptr<BaseMHODElement>> objects;
  objects.reserve(_size);
  ForEachOffset([&](std::uint32_t offset) {
    objects.push_back(ObjectAt(bytes, offset));
    platform::Yield();
  });
  return objects;
}

std::shared_ptr<StringMHOD> DataObjectList::TextObject(const RecordBytes& bytes, std::int32_t type) const {
  const Entry* entry = FirstText(type);
  if (!entry) return nullptr;
  return std::static_pointer_cast<StringMHOD>(ObjectAt(bytes, entry->Offset));
}

QString DataObjectList::Text(const RecordBytes& bytes, std::int32_t type) const {
  const Entry* entry = FirstText(type);
  // The record keeps the bytes its objects were read from; a text past them has none.
  if (!entry || std::int64_t{entry->TextOffset} + entry->TextSize > bytes.Size()) return {};
  return UnicodeMHOD::Decode(bytes.Data() + entry->TextOffset, entry->TextSize);
}

std::int64_t DataObjectList::SectionSizes(const RecordBytes& bytes) const {
  std::int64_t size = 0;
  ForEachOffset([&](std::uint32_t offset) {
    size += ObjectAt(bytes, offset)->GetSectionSize();
    platform::Yield();
  });
  return size;
}
