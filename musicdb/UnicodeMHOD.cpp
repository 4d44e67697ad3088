#include "UnicodeMHOD.h"

#include <AppServices.h>
#include <BinaryStream.h>
#include <Saturate.h>

namespace {

constexpr std::int64_t kFieldBytes = 16; // position, data size, unk3, unk4

// UTF-16 code units in little-endian order, taken as they stand: a byte-order
// mark stays a character. An odd last byte belongs to no code unit and shows
// as the replacement character rather than vanishing.
QString Utf16LE(const char* bytes, qsizetype size) {
  const qsizetype units = size / 2;
  QString text(units + size % 2, Qt::Uninitialized);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  QChar* out = text.data();
  for (qsizetype i = 0; i < units; ++i)
    out[i] = QChar(static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8));
  if (size % 2) out[units] = QChar::ReplacementCharacter;
  return text;
}

// A stream that holds its bytes in memory hands the text over where it
// stands; a size beyond the data reads what there is.
QString ReadText(BinaryStream& stream, std::int32_t size) {
  if (const char* bytes = stream.Peek(size)) {
    QString text = Utf16LE(bytes, size);
    stream.SetPosition(stream.Position() + size);
    return text;
  }
  const QByteArray bytes = stream.Read(size);
  return Utf16LE(bytes.constData(), bytes.size());
}

} // namespace

UnicodeMHOD::UnicodeMHOD() = default;

UnicodeMHOD::UnicodeMHOD(std::int32_t type) : UnicodeMHOD() {
  SetType(type);
}

void UnicodeMHOD::Read(const std::shared_ptr<DatabaseDevice>&, BinaryStream& stream) {
  _position = stream.ReadInt32();
  _dataSize = stream.ReadInt32();
  _unk3 = stream.ReadInt32();
  _unk4 = stream.ReadInt32();
  const std::int64_t textStart = stream.Position();
  _data = ReadText(stream, _dataSize);
  _dataBytes = stream.Position() - textStart;
  const std::int64_t rest = static_cast<std::int64_t>(_sectionSize) -
                            (static_cast<std::int64_t>(_dataSize) + _headerSize + kFieldBytes);
  if (rest > 0) _unk5 = stream.Read(rest);
}

std::int32_t UnicodeMHOD::GetSectionSize() {
  return platform::SaturatingCast<std::int32_t>(_headerSize + kFieldBytes + _dataBytes + _unk5.size());
}

void UnicodeMHOD::Write(BinaryStream&) {
  App().MsgBox(QStringLiteral("need to implement"));
}
