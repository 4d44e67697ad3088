#pragma once
// One playlist record ("mhyp"): its data objects (its name among them), then
// its items, each naming a track by id.

#include "DataObjectList.h"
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
  bool IsMaster() const { return Field<std::uint8_t>(20) == 1; }
  bool IsPodcastPlaylist() const { return Field<std::int16_t>(42) == 1; }
  // Whether a data object of type 50 or 51 (smart rules) is among its own.
  bool IsSmartPlaylist() const;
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

  std::uint64_t Id() const { return Field<std::uint64_t>(28); }
  std::int32_t TimeStamp() const { return Field<std::int32_t>(24); }
  std::int32_t Unk3() const { return Field<std::int32_t>(36); }
  std::int16_t StringObjectCount() const;
  std::int32_t SortField() const { return Field<std::int32_t>(44); }
  QByteArray Unk1() const { return Bytes().Bytes(21, 3); }
  // Every data object, read anew from the playlist's bytes.
  std::vector<std::shared_ptr<BaseMHODElement>> DataObjects() const;
  const std::vector<std::shared_ptr<PlaylistItem>>& Items() const { return _playlistItems; }

private:
  void ReadItems(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream, std::int32_t count);

  DataObjectList _dataObjects;
  std::vector<std::shared_ptr<PlaylistItem>> _playlistItems;
  std::vector<std::shared_ptr<::Track>> _bindingTrackList;
};
