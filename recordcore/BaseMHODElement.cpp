/*
 * Reads the 24-byte header every data object starts with: ReadRecordStart checks the identifier
 * and header size, then the total size, type and two unnamed words follow; ReadBody runs the
 * virtual Read inside the object's bounds.
 */
#include "BaseMHODElement.h"

#include <AppServices.h>
#include <BinaryStream.h>

BaseMHODElement::BaseMHODElement() {
  SetIdentifier("mhod");
  _requiredHeaderSize = 24;
  _headerSize = 24;
}

void BaseMHODElement::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  // A failed start returns before these reads, so the total size, type and unnamed words keep
  // their earlier values.
  if (!ReadRecordStart(device, stream, QStringLiteral("mhod"))) return;
  _sectionSize = stream.ReadInt32();
  _type = stream.ReadInt32();
  _unk1 = stream.ReadInt32();
  _unk2 = stream.ReadInt32();
}

void BaseMHODElement::ReadBody(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                               std::int64_t start, bool headerPassed) {
  if (headerPassed)
    ReadInside(stream, start, [&] { Read(device, stream); });
  else
    Read(device, stream);
}

std::int32_t BaseMHODElement::GetSectionSize() {
  App().MsgBox(QStringLiteral("not implemented"));
  return 0;
}

void BaseMHODElement::SetHeader(const BaseMHODElement& other) {
  _headerSize = other._headerSize;
  _sectionSize = other._sectionSize;
  _unk1 = other._unk1;
  _unk2 = other._unk2;
  _type = other._type;
}
