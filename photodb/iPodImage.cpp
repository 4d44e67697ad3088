/*
 * Reads an "mhii" record: its header fields, then its data objects. Types 2 to 5 go into
 * _formatElements as renditions. A full file-order list is built only once some other type
 * appears, and a run of the same object is kept once with a repeat count. AllElements expands
 * those repeats again, so GetSectionSize counts every object. SmallestFormat and LargestFormat
 * compare renditions by table width plus height.
 */
#include "iPodImage.h"

#include "MHODType2.h"
#include "UnknownMHOD.h"
#include "iPodImageFormat.h"

#include <BinaryStream.h>
#include <DatabaseStream.h>
#include <RecordBlocks.h>

namespace {
// The least size of one data object, given to Room as the bound on how many the remaining bytes
// may hold.
constexpr std::int64_t kSmallestDataObject = 24;
constexpr std::size_t kUsualRenditions = 8;
} // namespace

void iPodImage::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  // A record that fails its start check leaves every field at its default and reads no data
  // objects.
  if (!ReadRecordStart(device, stream, QStringLiteral("mhii"))) return;
  _sectionSize = stream.ReadInt32();
  const std::int32_t count = stream.ReadInt32();
  _id = stream.ReadUInt32();
  _trackDBId = stream.ReadInt64();
  SkipUnknownWords(stream, 5);
  _originalImageSize = stream.ReadUInt32();
  SkipUnknownWords(stream, 1);
  UsedCount = stream.ReadUInt32();
  SkipUnknownWords(stream, 1);
  ReadInside(stream, start, [&] {
    ReadToHeaderEnd(stream);
    ReadDataObjects(device, stream, count);
  });
}

void iPodImage::ReadDataObjects(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                                std::int32_t count) {
  const std::size_t room = Room(count, stream, kSmallestDataObject);
  // A photo has a handful of renditions, whatever its count claims.
  _formatElements.reserve(std::min<std::size_t>(room, kUsualRenditions));
  // Data objects that are no rendition are rare, but an image may hold millions of them.
  RecordBlocks<UnknownMHOD> others(room);
  std::size_t left = room;
  // `left--` hands over the count that includes this object, then lowers it: with room 3, the
  // calls get 3, 2 and 1.
  ReadChildren(count, stream, "mhod", [&] { return ReadDataObject(device, stream, others, left--); });
  // The room made for every object the count claimed goes back when far fewer
  // were listed (alike ones in a row are listed once).
  if (_allElements && _allElements->Objects.capacity() > 2 * _allElements->Objects.size())
    _allElements->Objects.shrink_to_fit();
}

void iPodImage::SkipUnknownWords(BinaryStream& stream, int count) {
  // Read like the known fields, so that a record cut off among them is noticed alike.
  for (int i = 0; i < count; ++i)
    stream.ReadUInt32();
}

bool iPodImage::ReadDataObject(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                               RecordBlocks<UnknownMHOD>& others, std::size_t left) {
  const std::int64_t start = stream.Position();
  BaseMHODElement probe;
  probe.Read(device, stream);
  // Types 2 through 5 are renditions; every other type is read as an UnknownMHOD.
  const bool rendition = probe.Type() > 1 && probe.Type() < 6;
  std::shared_ptr<BaseMHODElement> object;
  if (rendition) {
    auto format = MHODType2::Make(stream);
    // Pushed before ListElement runs, so that if this object's turn creates _allElements from
    // _formatElements, this rendition is already among them.
    _formatElements.push_back(format);
    format->SetHeader(probe);
    format->ReadBody(device, stream, start, probe.HeaderPassed());
    object = format;
  } else {
    object = ReadOther(device, stream, probe, start, others);
  }
  ListElement(object, rendition, left);
  // The header check's result goes back to ReadChildren.
  return probe.HeaderPassed();
}

std::shared_ptr<BaseMHODElement> iPodImage::ReadOther(const std::shared_ptr<DatabaseDevice>& device,
                                                      BinaryStream& stream, const BaseMHODElement& probe,
                                                      std::int64_t start, RecordBlocks<UnknownMHOD>& others) {
  // A data object whose header passed its check lies within its total size.
  const std::int64_t extent = probe.HeaderPassed() ? probe.SectionSize() : 0;
  // When ReadAlike gives back the same object as the call before, ListElement counts it as a
  // repeat and not as a new entry.
  return DatabaseStream::ReadAlike<UnknownMHOD>(stream, start, extent, [&] {
    auto object = others.Next();
    object->SetHeader(probe);
    object->ReadBody(device, stream, start, probe.HeaderPassed());
    return object;
  });
}

void iPodImage::ListElement(const std::shared_ptr<BaseMHODElement>& object, bool rendition,
                            std::size_t left) {
  // From the first data object that is no rendition on, every one is listed.
  if (!rendition && !_allElements) {
    _allElements = std::make_unique<Elements>();
    // Room for the renditions so far plus `left`, which counts this object and all still to come.
    _allElements->Objects.reserve(_formatElements.size() + left);
    _allElements->Objects.assign(_formatElements.begin(), _formatElements.end());
  }
  if (!_allElements) return;
  auto& [objects, repeats] = *_allElements;
  // A different object from the last one starts a new entry. The same pointer again extends a run.
  if (objects.empty() || objects.back() != object) {
    objects.push_back(object);
    return;
  }
  // A run's first repeat opens a pair for the last index. Example: with Objects [A, B], a second B
  // adds (1,0) and counts it to (1,1); a third B makes (1,2).
  if (repeats.empty() || repeats.back().first != objects.size() - 1)
    repeats.emplace_back(objects.size() - 1, 0);
  ++repeats.back().second;
}

std::vector<std::shared_ptr<BaseMHODElement>> iPodImage::AllElements() const {
  // With no other data objects, the renditions are every data object there is.
  if (!_allElements) return {_formatElements.begin(), _formatElements.end()};
  std::vector<std::shared_ptr<BaseMHODElement>> all;
  auto repeat = _allElements->Repeats.begin();
  for (std::size_t i = 0; i < _allElements->Objects.size(); ++i) {
    all.push_back(_allElements->Objects[i]);
    // Repeats are in index order, so one iterator walks them. Example: Objects [A, B] with Repeats
    // [(1,2)] gives A, B, B, B.
    if (repeat != _allElements->Repeats.end() && repeat->first == i)
      all.insert(all.end(), (repeat++)->second, all.back());
  }
  return all;
}

std::int32_t iPodImage::GetSectionSize() {
  std::int64_t size = _headerSize;
  for (const auto& element : AllElements()) {
    size += element->GetSectionSize();
    // Yields on each object, since an image may hold millions of them.
    platform::Yield();
  }
  // Summed in 64 bits and narrowed only at the end.
  return static_cast<std::int32_t>(size);
}

void iPodImage::IsPhotoFormat(bool value) {
  for (const auto& element : _formatElements) {
    element->ArtworkFormat().IsPhoto = value;
    platform::Yield();
  }
}

std::uint32_t iPodImage::Extent(const iPodImageFormat& format) {
  return format.Width() + format.Height();
}

std::shared_ptr<iPodImageFormat> iPodImage::SmallestFormat() {
  if (_formatElements.empty()) return nullptr;
  const std::shared_ptr<MHODType2>* candidate = &_formatElements.front();
  for (const auto& element : _formatElements) {
    // Strict comparison, so among equal extents the first rendition in file order stays.
    if (Extent(element->ArtworkFormat()) < Extent((*candidate)->ArtworkFormat())) candidate = &element;
    platform::Yield();
  }
  return MHODType2::ArtworkFormatOf(*candidate);
}

std::shared_ptr<iPodImageFormat> iPodImage::LargestFormat() {
  if (_formatElements.empty()) return nullptr;
  const std::shared_ptr<MHODType2>* candidate = &_formatElements.front();
  for (const auto& element : _formatElements) {
    // Strict comparison: the first of several equal largest extents is the one returned.
    if (Extent(element->ArtworkFormat()) > Extent((*candidate)->ArtworkFormat())) candidate = &element;
    platform::Yield();
  }
  return MHODType2::ArtworkFormatOf(*candidate);
}

std::vector<std::shared_ptr<iPodImageFormat>> iPodImage::AllFormats() const {
  std::vector<std::shared_ptr<iPodImageFormat>> formats;
  formats.reserve(_formatElements.size());
  for (const auto& element : _formatElements)
    formats.push_back(MHODType2::ArtworkFormatOf(element));
  return formats;
}
