#pragma once
// A string data object of the photo database: album names and thumbnail-file
// paths. It reads its own header and always leaves the stream at its end.

#include "StringMHOD.h"

class ArtworkStringMHOD : public StringMHOD {
public:
  enum StringEncodingType : std::int32_t { UTF16LittleEndian = 2 };

  ArtworkStringMHOD();

  // A new string record read from `stream`, or, from a database stream, the one
  // read earlier from the very same bytes (the path records of thousands of
  // renditions are byte for byte alike).
  static std::shared_ptr<ArtworkStringMHOD> ReadShared(const std::shared_ptr<DatabaseDevice>& device,
                                                       BinaryStream& stream);

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  QString Data() const override { return _data; }

  std::int32_t StringType() const { return _stringType; }
  std::int32_t ActualPadding() const { return _actualPadding; }
  std::int32_t Padding() const { return _padding; }
  // The text's bytes as stored.
  const QByteArray& RawData() const { return _rawData; }

private:
  // The header's tail, the text's length, encoding and bytes, inside the record.
  void ReadBody(BinaryStream& stream, std::int64_t start);
  static QString Decode(const QByteArray& bytes, std::int32_t encoding);
  // How many bytes a read of the record ahead depends on; 0 when that is not
  // known from bytes in memory before the end of data.
  static std::int64_t ExtentAhead(const BinaryStream& stream);

  std::uint16_t _unk1x = 0;
  std::int32_t _padding = 0;
  std::int32_t _stringType = UTF16LittleEndian;
  std::int32_t _unk3 = 0;
  QString _data;
  QByteArray _rawData;
  std::int32_t _actualPadding = 0;
};
