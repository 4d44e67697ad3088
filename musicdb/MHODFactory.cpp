/*
 * Sorts data objects into four kinds by type number and reads each in two steps: the common header
 * into a plain BaseMHODElement, then the body into an object of the chosen kind, given that
 * header, its start and whether its check passed. ReadMHOD returns the object; SkipMHOD reads the
 * same body into a temporary that keeps views of the stream's bytes and returns only the type, the
 * check result and, for a text, where the text lies.
 */
#include "MHODFactory.h"

#include "MenuIndexMHOD.h"
#include "PlaylistPositionMHOD.h"
#include "UnicodeMHOD.h"

#include <BinaryStream.h>
#include <UnknownMHOD.h>

namespace MHODFactory {
namespace {

enum class Kind { Text, MenuIndex, PlaylistPosition, Raw };

// Every type number maps to a kind: numbers not listed, like the explicit 15 and 16, are Raw.
Kind KindOf(std::int32_t type) {
  switch (type) {
  case 15:
  case 16:
    return Kind::Raw; // podcast addresses: not UTF-16
  case 0:
  case 1:
  case 2:
  case 3:
  case 4:
  case 5:
  case 6:
  case 8:
  case 12:
  case 14:
  case 22:
  case 23:
    return Kind::Text;
  case 52:
    return Kind::MenuIndex;
  case 100:
    return Kind::PlaylistPosition;
  default:
    return Kind::Raw;
  }
}

struct Header {
  std::int64_t Start = 0;
  BaseMHODElement Read;
};

void ReadHeader(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream, Header& header) {
  // The start is taken before the header is read so the body can be read against the object's
  // total size from there.
  header.Start = stream.Position();
  header.Read.Read(device, stream);
}

void ReadBody(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream, const Header& header,
              BaseMHODElement& object) {
  // The body object takes the header already read, so the header is read from the stream only
  // once.
  object.SetHeader(header.Read);
  object.ReadBody(device, stream, header.Start, header.Read.HeaderPassed());
}

// Reads the body into an object of its kind that lives only for this read, so
// it may keep views of the stream's bytes instead of copies.
template <class Object>
Object ReadInPassing(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                     const Header& header) {
  // With views kept, the object points into the stream's bytes instead of copying them, which
  // holds only while those bytes live.
  Object object;
  object.KeepViews(true);
  ReadBody(device, stream, header, object);
  return object;
}

} // namespace

bool IsTextType(std::int32_t type) {
  return KindOf(type) == Kind::Text;
}

std::shared_ptr<BaseMHODElement> ReadMHOD(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                                          bool* headerValid) {
  Header header;
  ReadHeader(device, stream, header);
  if (headerValid) *headerValid = header.Read.HeaderPassed();
  std::shared_ptr<BaseMHODElement> object;
  // All four kinds are handled, so object is set before the body is read below.
  switch (KindOf(header.Read.Type())) {
  case Kind::Text:
    object = std::make_shared<UnicodeMHOD>();
    break;
  case Kind::MenuIndex:
    object = std::make_shared<MenuIndexMHOD>();
    break;
  case Kind::PlaylistPosition:
    object = std::make_shared<PlaylistPositionMHOD>();
    break;
  case Kind::Raw:
    object = std::make_shared<UnknownMHOD>();
    break;
  }
  ReadBody(device, stream, header, *object);
  return object;
}

Seen SkipMHOD(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  Header header;
  ReadHeader(device, stream, header);
  Seen seen{header.Read.Type(), header.Read.HeaderPassed()};
  switch (KindOf(header.Read.Type())) {
  case Kind::Text: {
    const UnicodeMHOD text = ReadInPassing<UnicodeMHOD>(device, stream, header);
    // The pointer is into the stream's bytes, not into text, which is destroyed at the end of this
    // case.
    seen.Text = text.TextBytes().Data();
    seen.TextSize = text.TextBytes().Size();
    break;
  }
  case Kind::MenuIndex:
    // These bodies are read only so the stream ends where ReadMHOD would leave it and the same
    // damage is noted; what they read is dropped.
    ReadInPassing<MenuIndexMHOD>(device, stream, header);
    break;
  case Kind::PlaylistPosition:
    ReadInPassing<PlaylistPositionMHOD>(device, stream, header);
    break;
  case Kind::Raw:
    ReadInPassing<UnknownMHOD>(device, stream, header);
    break;
  }
  return seen;
}

} // namespace MHODFactory
