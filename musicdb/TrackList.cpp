/*
 * Reads the track list record (its header and a stored track count, then track records) and keeps
 * every track it reads in file order in _childSections. After all the tracks are read, IndexById
 * builds _byId, a vector of ids and positions sorted by id, which FindById searches by binary
 * search. The media-type and music queries share Filtered, which walks the tracks in order.
 * GetSectionSize adds the header to the sizes of the child tracks.
 */
#include "TrackList.h"

#include "Track.h"

#include <BinaryStream.h>
#include <algorithm>
#include <optional>

namespace {
constexpr std::int64_t kSmallestTrack = 258;
} // namespace

void TrackList::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, QStringLiteral("mhlt"))) return;
  _trackCount = stream.ReadInt32();
  ReadToHeaderEnd(stream);
  KeepBytes(stream, start);
  // A record that fails its check keeps the dates of a new track: the moment
  // of the read, asked of the clock once, and only then.
  std::optional<iPodDateTime> now;
  // The stored count comes from the file, so it is passed through Room with the size of the
  // smallest track record rather than reserved as it stands.
  _childSections.reserve(Room(_trackCount, stream, kSmallestTrack));
  ReadChildren(_trackCount, stream, "mhit", [&] {
    auto track = Make<Track>(stream, iPodDateTime(std::uint32_t{0}));
    track->Read(device, stream);
    // now.emplace() uses iPodDateTime's default constructor, the computer's current wall clock, so
    // every failed record of one read gets the same moment.
    if (!track->HeaderPassed()) track->MadeAt(now ? *now : now.emplace());
    _childSections.push_back(track);
    return track->HeaderPassed();
  });
  // This runs only after every track is in _childSections, because each index entry stores a
  // position in that vector.
  IndexById();
}

void TrackList::IndexById() {
  // This is an upper bound: tracks whose header check failed get no entry.
  _byId.reserve(_childSections.size());
  for (std::size_t i = 0; i < _childSections.size(); ++i)
    if (_childSections[i]->HeaderPassed())
      _byId.push_back({_childSections[i]->Id(), static_cast<std::uint32_t>(i)});
  // Stable, so that of tracks with one id the first in file order comes first.
  std::stable_sort(_byId.begin(), _byId.end(), [](const auto& a, const auto& b) { return a.Id < b.Id; });
}

std::shared_ptr<Track> TrackList::FindById(std::int32_t id) const {
  // lower_bound finds the first entry whose id is not below `id`. For example, with sorted ids 3,
  // 5, 5, 9, asking for 5 finds the first 5, and asking for 6 lands on 9.
  const auto found =
      std::lower_bound(_byId.begin(), _byId.end(), id,
                       [](const auto& entry, std::int32_t wanted) { return entry.Id < wanted; });
  // If the search ran off the end, or landed on a larger id (9 for 6), no track has that id.
  return found == _byId.end() || found->Id != id ? nullptr : _childSections[found->Position];
}

template <class Keep> std::vector<std::shared_ptr<Track>> TrackList::Filtered(Keep keep) const {
  std::vector<std::shared_ptr<Track>> tracks;
  for (const auto& track : _childSections) {
    if (keep(*track)) tracks.push_back(track);
    // This yields after each track, so long lists do not hold up the platform.
    platform::Yield();
  }
  return tracks;
}

std::vector<std::shared_ptr<Track>>
TrackList::ReturnAllTracksByMediaType(GlobalEnums::MediaType mediaType) const {
  // A track is kept when its type holds every bit of `bits`. For example, bits 1 keeps type 3 and
  // drops type 2, and bits 0 keeps every track.
  const auto bits = static_cast<std::int32_t>(mediaType);
  return Filtered(
      [bits](const Track& track) { return (static_cast<std::int32_t>(track.MediaType()) & bits) == bits; });
}

std::vector<std::shared_ptr<Track>> TrackList::ReturnAllTracksForMusic() const {
  return Filtered([](const Track& track) {
    const auto type = static_cast<std::int32_t>(track.MediaType());
    return type != 2 && type != 64 && type != 8 && !track.IsPodcast();
  });
}

std::int32_t TrackList::GetSectionSize() {
  return HeaderSizePlus(_childSections);
}
