#pragma once
// A text data object of the music database: title, path, album, artist and
// the other texts of tracks and playlists, stored as UTF-16 little-endian.

#include <StringMHOD.h>

class UnicodeMHOD : public StringMHOD {
public:
  UnicodeMHOD();
  explicit UnicodeMHOD(std::int32_t type);

  // Reads the body; the header was read by the factory and set with SetHeader.
  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream& stream) override;
  QString Data() const override { return _data; }

  std::int32_t Position() const { return _position; }
  std::int32_t DataSize() const { return _dataSize; }
  std::int32_t Unk3() const { return _unk3; }
  std::int32_t Unk4() const { return _unk4; }
  const QByteArray& Unk5() const { return _unk5; }

private:
  std::int32_t _position = 1;
  std::int32_t _dataSize = 0;
  std::int32_t _unk3 = 1;
  std::int32_t _unk4 = 0;
  QString _data;
  std::int64_t _dataBytes = 0; // the text's bytes as read; the data size may claim more
  QByteArray _unk5;
};
