/*
 * Reads one string record: it checks the header, reads the fixed fields, then reads the text
 * inside the record's bounds, and leaves the stream at the record's end. That end is never before
 * the header's end. ReadShared lets a database stream reuse a record already read from the same
 * bytes. Decode turns the stored bytes into text, and GetSectionSize rebuilds the stored total
 * from the text and the padding found.
 */
#include "ArtworkStringMHOD.h"

#include "BinaryStreamHelper.h"
#include "DatabaseStream.h"

#include <BinaryStream.h>
#include <QStringDecoder>
#include <algorithm>

ArtworkStringMHOD::ArtworkStringMHOD() {
  _type = 3;
}

void ArtworkStringMHOD::Read(const std::shared_ptr<DatabaseDevice>&, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  if (!ReadHeaderStart(stream, start, QStringLiteral("mhod"))) return;
  _sectionSize = stream.ReadInt32();
  _type = stream.ReadUInt16();
  _unk1x = stream.ReadUInt16();
  _unk2 = stream.ReadInt32();
  _padding = stream.ReadInt32();
  ReadInside(stream, start, [&] { ReadBody(stream, start); });
  // Never back into its own header: a total size of 0 must not make the parent
  // read this record again.
  const std::int64_t end = std::max(start + _sectionSize, start + static_cast<std::int64_t>(_headerSize));
  // The bytes between where the body read stopped and the record's end; e.g. a total of 48 with
  // the read stopping at 46 leaves 2, which GetSectionSize adds back.
  _actualPadding = static_cast<std::int32_t>(end - stream.Position());
  if (_actualPadding != 0) BinaryStreamHelper::Seek(stream, end, SeekOrigin::Begin);
}

void ArtworkStringMHOD::ReadBody(BinaryStream& stream, std::int64_t start) {
  ReadToHeaderEnd(stream);
  const std::uint32_t length = stream.ReadUInt32();
  _stringType = stream.ReadInt32();
  _unk3 = stream.ReadInt32();
  // The text ends with its record, whatever its length says.
  _rawData = DatabaseStream::ReadShared(stream, TextBytesHeld(stream, length, start));
  _data = DatabaseStream::Shared(stream, Decode(_rawData, _stringType));
}

std::shared_ptr<ArtworkStringMHOD>
ArtworkStringMHOD::ReadShared(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  return DatabaseStream::ReadAlike<ArtworkStringMHOD>(stream, stream.Position(), ExtentAhead(stream), [&] {
    auto text = std::make_shared<ArtworkStringMHOD>();
    text->Read(device, stream);
    return text;
  });
}

std::int64_t ArtworkStringMHOD::ExtentAhead(const BinaryStream& stream) {
  // Builds a 32-bit word in the stream's byte order and sign-extends it through int32, so a size
  // with its top bit set comes out negative and fails the check below.
  const auto word = [&](const char* at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
      v |= static_cast<std::uint32_t>(static_cast<std::uint8_t>(at[i]))
           << (stream.LittleEndian ? 8 * i : 8 * (3 - i));
    return static_cast<std::int64_t>(static_cast<std::int32_t>(v));
  };
  const char* header = stream.Peek(24);
  if (!header) return 0;
  const std::int64_t headerSize = word(header + 4);
  const std::int64_t total = word(header + 8);
  // Its read stays inside its total size: the header, the text's three words and the text.
  if (headerSize < 24 || total < headerSize + 12) return 0;
  return stream.Peek(total) ? total : 0;
}

QString ArtworkStringMHOD::Decode(const QByteArray& bytes, std::int32_t encoding) {
  // Two bytes per character, low byte first; an odd last byte is dropped, so 5 bytes give 2
  // characters.
  if (encoding == UTF16LittleEndian) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
      text[i / 2] = QChar(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
    return text;
  }
  // Any other encoding is read as UTF-8, and bytes that are not valid UTF-8 fall back to Latin-1,
  // one character per byte.
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes);
}

// E.g. a header of 24, 10 text bytes and 2 bytes of padding give 48.
std::int32_t ArtworkStringMHOD::GetSectionSize() {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(_headerSize) + 12 + _rawData.size() +
                                   _actualPadding);
}
