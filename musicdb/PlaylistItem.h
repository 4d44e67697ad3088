#pragma once
// One playlist item ("mhip"): the id of the track it names, and its data objects.

#include "DataObjectList.h"
#include "MusicRecord.h"

class BaseMHODElement;
class Track;
class TrackList;

class PlaylistItem : public MusicRecord {
public:
  // A new record: header size 76, no track.
  PlaylistItem();

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  // Binds the item to the first readable track with its id; null when none
  // (a podcast group item names track 0). An earlier binding is replaced.
  void ResolveTrack(const TrackList* tracks);
  std::shared_ptr<::Track> Track() const { return _track; }

  std::int32_t TrackId() const { return Field<std::int32_t>(24); }
  std::int32_t DataObjectCount() const { return Field<std::int32_t>(12); }
  std::int32_t PodcastGroupingFlag() const { return Field<std::int32_t>(16); }
  std::int32_t GroupId() const { return Field<std::int32_t>(20); }
  std::int32_t TimeStamp() const { return Field<std::int32_t>(28); }
  std::int32_t PodcastGroupParent() const { return Field<std::int32_t>(32); }
  // Every data object, read anew from the item's bytes.
  std::vector<std::shared_ptr<BaseMHODElement>> DataObjects() const { return _dataObjects.Objects(Bytes()); }

private:
  DataObjectList _dataObjects;
  std::shared_ptr<::Track> _track;
};
