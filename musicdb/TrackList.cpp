#include "TrackList.h"

#include "Track.h"

#include <BinaryStream.h>

namespace {
constexpr std::int64_t kSmallestTrack = 258;
} // namespace

void TrackList::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  if (!ReadRecordStart(device, stream, QStringLiteral("mhlt"))) return;
  _trackCount = stream.ReadInt32();
  ReadToHeaderEnd(stream);
  const iPodDateTime now;
  _childSections.reserve(Room(_trackCount, stream, kSmallestTrack));
  ReadChildren(_trackCount, stream, "mhit", [&] {
    auto track = std::make_shared<Track>(now);
    track->Read(device, stream);
    _childSections.push_back(track);
    return track->HeaderPassed();
  });
  for (std::size_t i = 0; i < _childSections.size(); ++i) {
    const Track& track = *_childSections[i];
    if (track.HeaderPassed() && !_firstById.contains(track.Id())) _firstById.insert(track.Id(), i);
  }
}

std::shared_ptr<Track> TrackList::FindById(std::int32_t id) const {
  const auto found = _firstById.constFind(id);
  return found == _firstById.cend() ? nullptr : _childSections[*found];
}

template <class Keep> std::vector<std::shared_ptr<Track>> TrackList::Filtered(Keep keep) const {
  std::vector<std::shared_ptr<Track>> tracks;
  for (const auto& track : _childSections) {
    if (keep(*track)) tracks.push_back(track);
    platform::Yield();
  }
  return tracks;
}

std::vector<std::shared_ptr<Track>>
TrackList::ReturnAllTracksByMediaType(GlobalEnums::MediaType mediaType) const {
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
