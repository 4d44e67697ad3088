#pragma once
// One track record ("mhit"): a long fixed header with the track's numbers,
// then the data objects that carry its texts.

#include "MusicEnums.h"
#include "MusicRecord.h"
#include "iPodDateTime.h"
#include "iPodRating.h"
#include "iPodTrackLength.h"
#include "iPodTrackSize.h"

#include <FolderItem.h>
#include <array>

class BaseMHODElement;

class Track : public MusicRecord {
public:
  // A new record: header size 388, visible, rating 0, the three dates now.
  Track() : Track(iPodDateTime()) {}
  // The same with the three dates at `now` (a list of new records shares one moment).
  explicit Track(const iPodDateTime& now);

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  using BaseDatabaseElement::GetChildByType;
  using BaseDatabaseElement::GetDataElement;
  // The first text object of `type` among the track's own data objects, or null.
  std::shared_ptr<StringMHOD> GetChildByType(std::int32_t type);
  // That object's text, or "" when there is none.
  QString GetDataElement(std::int32_t type);

  std::int32_t Id() const { return _id; }
  GlobalEnums::MediaType MediaType() const { return static_cast<GlobalEnums::MediaType>(_mediaType); }
  const iPodTrackSize& FileSize() const { return _fileSize; }
  const iPodTrackLength& Length() const { return _trackLength; }
  const iPodRating& Rating() const { return _rating; }
  std::uint32_t TrackNumber() const { return _trackNumber; }
  std::uint32_t DiscNumber() const { return _discNumber; }
  std::uint32_t Year() const { return _year; }
  std::int32_t PlayCount() const { return _playCount; }
  bool IsPodcast() const;

  QString Title();
  // Nothing is ever written back: this only says so.
  void Title(const QString& title);
  // The device path of the track's file, ":"-separated, less one leading ":".
  QString FilePath();
  QString Artist();
  QString Album();
  QString Genre();
  QString Composer();
  QString AlbumArtist();
  // The item `FilePath` names under `root`, walking one child per ":"-separated
  // part; nil when a part is "." or "..", or the item would lie outside `root`.
  ::FolderItem FolderItem(const ::FolderItem& root);

  // The stored values the accessors above do not give.
  std::int32_t DataObjectCount() const { return _dataObjectCount; }
  std::int32_t Visible() const { return _visible; }
  std::int32_t FileType() const { return _fileType; }
  std::uint32_t AlbumTrackCount() const { return _albumTrackCount; }
  std::uint32_t Bitrate() const { return _bitrate; }
  std::uint32_t SampleRate() const { return _sampleRate; }
  std::int32_t VolumeAdjustment() const { return _volumeAdjustment; }
  std::int32_t PlayCount2() const { return _playCount2; }
  std::uint32_t TotalDiscCount() const { return _totalDiscCount; }
  std::int32_t UserId() const { return _userId; }
  std::uint32_t BookmarkTime() const { return _bookmarkTime; }
  std::int64_t DbId() const { return _dbId; }
  std::uint64_t DbId2() const { return _dbId2; }
  std::int16_t Bpm() const { return _bpm; }
  std::int16_t ArtworkCount() const { return _artworkCount; }
  std::int16_t HasGaplessData() const { return _hasGaplessData; }
  std::uint32_t ArtworkIdLink() const { return _artworkIdLink; }
  bool IsChecked() const { return _isChecked; }
  bool SkipWhenShuffling() const { return _skipWhenShuffling; }
  bool RememberPlaybackPosition() const { return _rememberPlaybackPosition; }
  bool PodcastFlag() const { return _podcastFlag; }
  bool HasLyrics() const { return _hasLyrics; }
  bool IsVideoFile() const { return _isVideoFile; }
  const iPodDateTime& DateLastModified() const { return _dateLastModified; }
  const iPodDateTime& DateLastPlayed() const { return _dateLastPlayed; }
  const iPodDateTime& DateAdded() const { return _dateAdded; }
  const std::vector<std::shared_ptr<BaseMHODElement>>& DataObjects() const { return _childSections; }

private:
  void ReadFields(BinaryStream& stream);
  void ReadArtworkIdLink(BinaryStream& stream, std::int64_t recordStart);
  QString TextOrDefault(std::int32_t type, const QString& fallback);

  std::int32_t _dataObjectCount = 0;
  std::int32_t _id = 0;
  std::int32_t _visible = 1;
  std::int32_t _fileType = 0;
  std::array<char, 2> _type{};
  std::array<char, 1> _compilationFlag{};
  iPodRating _rating;
  iPodDateTime _dateLastModified;
  iPodTrackSize _fileSize;
  iPodTrackLength _trackLength;
  std::uint32_t _trackNumber = 0;
  std::uint32_t _albumTrackCount = 0;
  std::uint32_t _year = 0;
  std::uint32_t _bitrate = 0;
  std::uint32_t _sampleRate = 0;
  std::int32_t _volumeAdjustment = 0;
  std::array<char, 12> _unk1{};
  std::int32_t _playCount = 0;
  std::int32_t _playCount2 = 0;
  iPodDateTime _dateLastPlayed;
  std::uint32_t _discNumber = 0;
  std::uint32_t _totalDiscCount = 0;
  std::int32_t _userId = 0;
  iPodDateTime _dateAdded;
  std::uint32_t _bookmarkTime = 0;
  std::int64_t _dbId = 0;
  bool _isChecked = false;
  std::array<char, 1> _unk2{};
  std::int16_t _bpm = 0;
  std::int16_t _artworkCount = 0;
  std::array<char, 38> _unk3{};
  std::array<char, 1> _hasArtwork{};
  bool _skipWhenShuffling = false;
  bool _rememberPlaybackPosition = false;
  bool _podcastFlag = false;
  std::uint64_t _dbId2 = 0;
  bool _hasLyrics = false;
  bool _isVideoFile = false;
  std::array<char, 30> _unk4{};
  std::int32_t _mediaType = 0;
  std::array<char, 44> _unk5{};
  std::int16_t _hasGaplessData = 0;
  std::uint32_t _artworkIdLink = 0;
  std::vector<std::shared_ptr<BaseMHODElement>> _childSections;
};
