#pragma once
// A playlist-position data object (type 100) of a playlist or playlist item;
// kept as read.

#include <BaseMHODElement.h>
#include <KeptBytes.h>

class PlaylistPositionMHOD : public BaseMHODElement {
public:
  PlaylistPositionMHOD();

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream& stream) override;

  std::int32_t Position() const { return _position; }
  const QByteArray& ByteData() const { return _byteData.Bytes(); }

private:
  std::int32_t _position = 0;
  KeptBytes _byteData;
};
