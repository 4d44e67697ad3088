#pragma once
// The track list record ("mhlt"): the body of the track section, followed by
// one track record per track.

#include "MusicEnums.h"
#include "MusicRecord.h"

class Track;

class TrackList : public MusicRecord {
public:
  TrackList() { _requiredHeaderSize = 12; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;

  // The tracks in file order, a failed record among them with its defaults.
  const std::vector<std::shared_ptr<Track>>& ReturnAllTracks() const { return _childSections; }
  // The first track in file order with `id` whose record was read whole; null when none.
  std::shared_ptr<Track> FindById(std::int32_t id) const;
  // Every track whose media type has all the bits of `mediaType` (all for 0).
  std::vector<std::shared_ptr<Track>> ReturnAllTracksByMediaType(GlobalEnums::MediaType mediaType) const;
  // Every track that is neither a podcast nor of media type 2, 8 or 64.
  std::vector<std::shared_ptr<Track>> ReturnAllTracksForMusic() const;
  std::int32_t TrackCount() const { return _trackCount; }

private:
  template <class Keep> std::vector<std::shared_ptr<Track>> Filtered(Keep keep) const;
  void IndexById();

  std::int32_t _trackCount = 0;
  std::vector<std::shared_ptr<Track>> _childSections;
  // The readable tracks' ids with their positions, ordered by id: playlists
  // bind every item by id, and a list of ids costs less than a hash of them.
  struct IdEntry {
    std::int32_t Id;
    std::uint32_t Position;
  };
  std::vector<IdEntry> _byId;
};
