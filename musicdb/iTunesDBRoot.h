#pragma once
// The root record ("mhbd") of the plain music database ("iTunesDB"): its
// header, then the sections to the end of the file.

#include "MusicEnums.h"
#include "MusicRecord.h"

class ListContainerHeader;
class PlaylistList;

class iTunesDBRoot : public MusicRecord {
public:
  // The most a database's sections may take, in the file or inflated. Real
  // databases of tens of thousands of tracks stay far below it; nothing past
  // it is read.
  static constexpr std::int64_t kMaxDatabaseBytes = std::int64_t{256} << 20;

  iTunesDBRoot() { _requiredHeaderSize = 50; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  // The header size plus every section's size.
  std::int32_t GetSectionSize() override;

  // The playlists of the first playlist section (type 2), else, in a
  // database that is not cut short, of the first section of the second form
  // (type 3); null when there is neither.
  virtual std::shared_ptr<PlaylistList> GetPlaylistList() const;
  // Whether the data ended before the root's total size (or the compressed
  // block) said: the sections at its end are lost.
  bool Cut() const { return _cut; }
  // 0 when the header check failed.
  virtual std::int32_t VersionNumber() const { return _versionNumber; }
  // The first section of `type` in file order, or null.
  virtual std::shared_ptr<ListContainerHeader> GetChildSection(GlobalEnums::MHSDSectionType type) const;

  const std::vector<std::shared_ptr<ListContainerHeader>>& ChildSections() const { return _childSections; }
  std::int32_t Unk1() const { return _unk1; }
  std::int32_t ListContainerCount() const { return _listContainerCount; }
  std::uint64_t DatabaseId() const { return _id; }
  const QByteArray& Unk2() const { return _unk2; }
  std::int16_t HashingScheme() const { return _hashingScheme; }

protected:
  // Identifier, header check and the header's fields; false when the check
  // failed. A file shorter than the root's total size is damage, and cut.
  bool ReadHeader(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream);
  // Sections from the stream's position to its end.
  void ReadSections(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream);

  bool _cut = false;

private:
  std::int32_t _versionNumber = 0;
  std::vector<std::shared_ptr<ListContainerHeader>> _childSections;
  std::int32_t _unk1 = 0;
  std::int32_t _listContainerCount = 0;
  std::uint64_t _id = 0;
  QByteArray _unk2;
  std::int16_t _hashingScheme = 0;
};
