#include "DataObjectList.h"

#include "MHODFactory.h"
#include "UnicodeMHOD.h"

#include <BinaryStream.h>
#include <Cooperative.h>
#include <algorithm>
#include <RecordBytes.h>
#include <StringMHOD.h>

namespace {

// A little-endian stream over the record's bytes, standing at `offset`: where
// the record's read found the object, bounded as that read was.
template <class Read> auto ReadAt(const RecordBytes& bytes, std::uint32_t offset, Read read) {
  BinaryStream stream(QByteArray::fromRawData(bytes.Data(), static_cast<qsizetype>(bytes.Size())));
  stream.LittleEndian = true;
  stream.SetPosition(offset);
  return read(stream);
}

} // namespace

void DataObjectList::Reserve(std::size_t count) {
  // Most records hold a handful; a count of millions is most often one run.
  constexpr std::size_t kAtOnce = 16;
  _runs.reserve(std::min(count, kAtOnce));
}

bool DataObjectList::ReadOne(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                             std::int64_t recordStart) {
  const auto offset = static_cast<std::uint32_t>(stream.Position() - recordStart);
  const MHODFactory::Seen seen = MHODFactory::SkipMHOD(device, stream);
  Add(offset, seen.Type);
  return seen.HeaderValid;
}

void DataObjectList::Add(std::uint32_t offset, std::int32_t type) {
  ++_size;
  if (!_runs.empty()) {
    Run& last = _runs.back();
    const bool second = last.Count == 1 && offset > last.Offset;
    const bool next = std::uint64_t{last.Offset} + std::uint64_t{last.Spacing} * last.Count == offset;
    if (last.Type == type && (second || next)) {
      if (second) last.Spacing = offset - last.Offset;
      ++last.Count;
      return;
    }
  }
  _runs.push_back({offset, type, 0, 1});
}

template <class Visit> void DataObjectList::ForEachOffset(Visit visit) const {
  for (const Run& run : _runs)
    for (std::uint32_t i = 0; i < run.Count; ++i)
      visit(static_cast<std::uint32_t>(run.Offset + std::uint64_t{run.Spacing} * i));
}

bool DataObjectList::HasType(std::int32_t type) const {
  for (const Run& run : _runs)
    if (run.Type == type) return true;
  return false;
}

std::optional<std::uint32_t> DataObjectList::FirstText(std::int32_t type) const {
  if (!MHODFactory::IsTextType(type)) return std::nullopt;
  for (const Run& run : _runs)
    if (run.Type == type) return run.Offset;
  return std::nullopt;
}

std::vector<std::shared_ptr<BaseMHODElement>> DataObjectList::Objects(const RecordBytes& bytes) const {
  std::vector<std::shared_ptr<BaseMHODElement>> objects;
  objects.reserve(_size);
  ForEachOffset([&](std::uint32_t offset) {
    objects.push_back(
        ReadAt(bytes, offset, [](BinaryStream& stream) { return MHODFactory::ReadMHOD(nullptr, stream); }));
    platform::Yield();
  });
  return objects;
}

std::shared_ptr<StringMHOD> DataObjectList::TextObject(const RecordBytes& bytes, std::int32_t type) const {
  const auto offset = FirstText(type);
  if (!offset) return nullptr;
  return std::static_pointer_cast<StringMHOD>(
      ReadAt(bytes, *offset, [](BinaryStream& stream) { return MHODFactory::ReadMHOD(nullptr, stream); }));
}

QString DataObjectList::Text(const RecordBytes& bytes, std::int32_t type) const {
  const auto offset = FirstText(type);
  if (!offset) return {};
  // The text lies in the record's bytes, which the stream reads in place.
  const MHODFactory::Seen seen =
      ReadAt(bytes, *offset, [](BinaryStream& stream) { return MHODFactory::SkipMHOD(nullptr, stream); });
  return seen.Text ? UnicodeMHOD::Decode(seen.Text, seen.TextSize) : QString();
}

std::int64_t DataObjectList::SectionSizes(const RecordBytes& bytes) const {
  std::int64_t size = 0;
  ForEachOffset([&](std::uint32_t offset) {
    size += ReadAt(bytes, offset, [](BinaryStream& stream) {
              return MHODFactory::ReadMHOD(nullptr, stream);
            })->GetSectionSize();
    platform::Yield();
  });
  return size;
}
