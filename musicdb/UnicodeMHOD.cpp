/*
 * Reads and measures a text data object whose 24-byte header the factory has already read. The
 * body has four 32-bit fields, then the text's bytes, limited to what the object holds, then any
 * bytes up to the section size, which are kept raw. The text stays as bytes and is decoded only
 * when Data is called. Write only shows a message box.
 */
#include "UnicodeMHOD.h"

#include <AppServices.h>
#include <BinaryStream.h>
#include <Saturate.h>
#include <algorithm>

namespace {
constexpr std::int64_t kFieldBytes = 16; // position, data size, unk3, unk4
// The factory's header read takes 24 bytes whatever the header size says.
constexpr std::int64_t kBodyOffset = 24;
} // namespace

UnicodeMHOD::UnicodeMHOD() = default;

UnicodeMHOD::UnicodeMHOD(std::int32_t type) : UnicodeMHOD() {
  SetType(type);
}

QString UnicodeMHOD::Decode(const char* bytes, std::int64_t size) {
  // Here is a worked case: a size of 5 gives 2 code units and a string of length 3, whose last
  // character is the replacement character.
  const qsizetype units = static_cast<qsizetype>(size / 2);
  QString text(units + static_cast<qsizetype>(size % 2), Qt::Uninitialized);
  const auto* in = reinterpret_cast<const unsigned char*>(bytes);
  QChar* out = text.data();
  for (qsizetype i = 0; i < units; ++i)
    out[i] = QChar(static_cast<char16_t>(in[2 * i] | in[2 * i + 1] << 8));
  if (size % 2) out[units] = QChar::ReplacementCharacter;
  return text;
}

void UnicodeMHOD::Read(const std::shared_ptr<DatabaseDevice>&, BinaryStream& stream) {
  const std::int64_t bodyStart = stream.Position();
  // The count is taken before the reads, so any rise shows that these four fields ran past the
  // data.
  const std::int64_t shortReads = stream.ShortReads();
  _position = stream.ReadInt32();
  _dataSize = stream.ReadInt32();
  _unk3 = stream.ReadInt32();
  _unk4 = stream.ReadInt32();
  // Fields the data cut short are damage of their own; they name no text.
  if (stream.ShortReads() != shortReads) return;
  const std::int64_t textStart = stream.Position();
  const auto claimed = static_cast<std::uint32_t>(_dataSize);
  // bodyStart - kBodyOffset is where the object's header began, so the bytes the text may hold are
  // measured from the object's start.
  const std::int64_t textBytes = TextBytesHeld(stream, claimed, bodyStart - kBodyOffset);
  // The position moves to the text's end first, because the text is taken as the textBytes bytes
  // before the current position.
  stream.SetPosition(textStart + textBytes);
  _text = RecordBytes::Before(stream, textBytes, KeepsViews());
  // The trailing bytes are counted from the claimed size, not from the bytes held. For example,
  // section 100, header 24 and data size 40 leave 20 trailing bytes, while a claim past the end
  // makes this zero or negative and keeps none.
  const std::int64_t rest = static_cast<std::int64_t>(_sectionSize) -
                            (static_cast<std::int64_t>(claimed) + _headerSize + kFieldBytes);
  if (rest > 0) _unk5 = KeptBytes::Read(stream, rest);
}

QString UnicodeMHOD::Data() const {
  return Decode(_text.Data(), _text.Size());
}

std::int32_t UnicodeMHOD::GetSectionSize() {
  // The size is rebuilt from the bytes actually held, not the stored data size, and is saturated
  // into 32 bits.
  return platform::SaturatingCast<std::int32_t>(_headerSize + kFieldBytes + _text.Size() + Unk5().size());
}

void UnicodeMHOD::Write(BinaryStream&) {
  App().MsgBox(QStringLiteral("need to implement"));
}
