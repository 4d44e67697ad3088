#pragma once
// One playlist record ("mhyp"): its data objects (its name among them), then
// its items, each naming a track by id.

#include "MusicRecord.h"

class BaseMHODElement;
class PlaylistItem;
class StringMHOD;
class Track;
class TrackList;

class Playlist : public MusicRecord {
public:
  // A new record: header size 108, one string object announced.
  Playlist();

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;

  // The text of the first text object of type 1, also when empty; without one,
  // "iPod" for the master playlist and "Unnamed" for any other.
  QString Name();
  bool IsMaster() const { return _isMaster == 1; }
  bool IsPodcastPlaylist() const { return _isPodcast == 1; }
  bool IsSmartPlaylist() const { return _isSmartPlaylist; }
  // Binds each item and appends its track unless it is bound already, so the
  // tracks stand in the order of their first item, each once. Binding again
  // appends only tracks that are not there yet.
  void ResolveTracks(const TrackList* tracks);
  // Nothing is ever written back: this only says so.
  void UpdateSummaryData();
  const std::vector<std::shared_ptr<::Track>>& BindingTrackList() const { return _bindingTrackList; }
  const std::vector<std::shared_ptr<::Track>>& Tracks() const { return _bindingTrackList; }
  std::int32_t TrackCount() const { return static_cast<std::int32_t>(_bindingTrackList.size()); }
  using BaseDatabaseElement::GetDataElement;
  // The first text object of `type` among the playlist's data objects, or null.
  std::shared_ptr<StringMHOD> GetDataElement(std::int32_t type);

  std::uint64_t Id() const { return _id; }
  std::int32_t TimeStamp() const { return _timeStamp; }
  std::int32_t Unk3() const { return _unk3; }
  std::int16_t StringObjectCount() const { return _stringObjectCount; }
  std::int32_t SortField() const { return _sortField; }
  const QByteArray& Unk1() const { return _unk1; }
  const std::vector<std::shared_ptr<BaseMHODElement>>& DataObjects() const { return _dataObjects; }
  const std::vector<std::shared_ptr<PlaylistItem>>& Items() const { return _playlistItems; }

private:
  void ReadFields(BinaryStream& stream, std::int32_t& dataObjectCount, std::int32_t& itemCount);

  QByteArray _unk1;
  std::int16_t _stringObjectCount = 1;
  std::vector<std::shared_ptr<BaseMHODElement>> _dataObjects;
  std::vector<std::shared_ptr<PlaylistItem>> _playlistItems;
  std::vector<std::shared_ptr<::Track>> _bindingTrackList;
  std::uint8_t _isMaster = 0;
  std::int32_t _timeStamp = 0;
  std::uint64_t _id = 0;
  std::int32_t _unk3 = 0;
  std::int16_t _isPodcast = 0;
  std::int32_t _sortField = 0;
  bool _isSmartPlaylist = false;
};
