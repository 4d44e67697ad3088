#pragma once
// One playlist item ("mhip"): the id of the track it names, and its data objects.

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

  std::int32_t TrackId() const { return _trackId; }
  std::int32_t DataObjectCount() const { return _dataObjectCount; }
  std::int32_t PodcastGroupingFlag() const { return _podcastGroupingFlag; }
  std::int32_t GroupId() const { return _groupId; }
  std::int32_t TimeStamp() const { return _timeStamp; }
  std::int32_t PodcastGroupParent() const { return _podcastGroupParent; }
  const std::vector<std::shared_ptr<BaseMHODElement>>& DataObjects() const { return _childSections; }

private:
  std::int32_t _dataObjectCount = 0;
  std::int32_t _podcastGroupingFlag = 0;
  std::int32_t _groupId = 0;
  std::int32_t _trackId = 0;
  std::int32_t _timeStamp = 0;
  std::int32_t _podcastGroupParent = 0;
  std::vector<std::shared_ptr<BaseMHODElement>> _childSections;
  std::shared_ptr<::Track> _track;
};
