#pragma once
// A string data object of the photo database: album names and thumbnail-file
// paths. It reads its own header and always leaves the stream at its end.

#include "StringMHOD.h"

class ArtworkStringMHOD : public StringMHOD {
public:
  enum StringEncodingType : std::int32_t { UTF16LittleEndian = 2 };

  ArtworkStringMHOD();

  void Read(const std::shared_ptr<iPod>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  QString Data() const override { return _data; }

  std::int32_t StringType() const { return _stringType; }
  std::int32_t ActualPadding() const { return _actualPadding; }
  std::int32_t Padding() const { return _padding; }
  // The text's bytes as stored.
  const QByteArray& RawData() const { return _rawData; }

private:
  static QString Decode(const QByteArray& bytes, std::int32_t encoding);

  std::uint16_t _unk1x = 0;
  std::int32_t _padding = 0;
  std::int32_t _stringType = UTF16LittleEndian;
  std::int32_t _unk3 = 0;
  QString _data;
  QByteArray _rawData;
  std::int32_t _actualPadding = 0;
};
