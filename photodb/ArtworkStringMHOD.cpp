#include "ArtworkStringMHOD.h"

#include "BinaryStreamHelper.h"

#include <BinaryStream.h>

#include <QStringDecoder>
#include <algorithm>

ArtworkStringMHOD::ArtworkStringMHOD() { _type = 3; }

void ArtworkStringMHOD::Read(const std::shared_ptr<iPod>&, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  _identifier = QString::fromLatin1(stream.Read(4));
  _headerSize = stream.ReadInt32();
  if (!ValidateHeader(QStringLiteral("mhod"))) return;
  _sectionSize = stream.ReadInt32();
  _type = stream.ReadUInt16();
  _unk1x = stream.ReadUInt16();
  _unk2 = stream.ReadInt32();
  _padding = stream.ReadInt32();
  ReadToHeaderEnd(stream);
  const std::int32_t length = stream.ReadInt32();
  _stringType = stream.ReadInt32();
  _unk3 = stream.ReadInt32();
  _rawData = stream.Read(length);
  _data = Decode(_rawData, _stringType);
  // Never back into its own header: a total size of 0 must not make the parent
  // read this record again.
  const std::int64_t end = std::max(start + _sectionSize, start + static_cast<std::int64_t>(_headerSize));
  _actualPadding = static_cast<std::int32_t>(end - stream.Position());
  if (_actualPadding != 0) BinaryStreamHelper::Seek(stream, end, SeekOrigin::Begin);
}

QString ArtworkStringMHOD::Decode(const QByteArray& bytes, std::int32_t encoding) {
  if (encoding == UTF16LittleEndian) {
    QString text(bytes.size() / 2, Qt::Uninitialized);
    for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
      text[i / 2] = QChar(static_cast<char16_t>(static_cast<std::uint8_t>(bytes[i]) |
                                                (static_cast<std::uint8_t>(bytes[i + 1]) << 8)));
    return text;
  }
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  return QString::fromLatin1(bytes);
}

std::int32_t ArtworkStringMHOD::GetSectionSize() {
  return static_cast<std::int32_t>(static_cast<std::int64_t>(_headerSize) + 12 + _rawData.size() + _actualPadding);
}
