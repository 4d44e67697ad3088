#pragma once
// A text data object of the music database: title, path, album, artist and
// the other texts of tracks and playlists, stored as UTF-16 little-endian.

#include <KeptBytes.h>
#include <RecordBytes.h>
#include <StringMHOD.h>

class UnicodeMHOD : public StringMHOD {
public:
  UnicodeMHOD();
  explicit UnicodeMHOD(std::int32_t type);

  // Reads the body; the header was read by the factory and set with SetHeader.
  // A data size past the object's end is damage: the text ends with the object.
  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream& stream) override;
  // The text, decoded from its bytes when asked.
  QString Data() const override;

  std::int32_t Position() const { return _position; }
  std::int32_t DataSize() const { return _dataSize; }
  std::int32_t Unk3() const { return _unk3; }
  std::int32_t Unk4() const { return _unk4; }
  const QByteArray& Unk5() const { return _unk5.Bytes(); }
  // The text's bytes as read (the data size may claim more).
  const RecordBytes& TextBytes() const { return _text; }

  // UTF-16 code units in little-endian order, taken as they stand: a
  // byte-order mark stays a character. An odd last byte belongs to no code
  // unit and shows as the replacement character rather than vanishing.
  static QString Decode(const char* bytes, std::int64_t size);

private:
  std::int32_t _position = 1;
  std::int32_t _dataSize = 0;
  std::int32_t _unk3 = 1;
  std::int32_t _unk4 = 0;
  RecordBytes _text; // the text's bytes as read: the data size may claim more
  KeptBytes _unk5;
};
