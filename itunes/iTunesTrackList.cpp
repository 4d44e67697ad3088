/*
 * Builds the track list from the tracks section. Each piece between separators is parsed into a
 * new track and passed to Add, which appends it to Tracks and indexes it by track id and by
 * persistent id for the two lookups.
 */
#include "iTunesTrackList.h"

#include "ElfDataFields.h"
#include "GlobalCR.h"
#include "iTunesTrack.h"

#include <Cooperative.h>

std::optional<ParseError> iTunesTrackList::Parse(const ElfData& section) {
  // Built once: a closing dict tag, the line break GlobalCR gives, then a tab.
  static const ElfData separator = ElfData::FromText(QStringLiteral("</dict>") + GlobalCR::cr() + QChar(9));
  ElfDataFields pieces(section, separator);
  while (pieces.MoveNext()) {
    auto track = std::make_shared<iTunesTrack>();
    if (auto error = track->Parse(pieces.Current())) return error;
    Add(track);
    platform::Yield();
  }
  return std::nullopt;
}

std::shared_ptr<iTunesTrack> iTunesTrackList::GetTrackById(std::int32_t trackId) const {
  // An unknown id gives a null pointer, the default value QHash::value returns.
  return idDictionary.value(trackId);
}

void iTunesTrackList::Add(const std::shared_ptr<iTunesTrack>& track) {
  Tracks.append(track);
  idDictionary.insert(track->TrackID, track);
  persistentIdDictionary.insert(track->PersistentID, track);
}

std::shared_ptr<iTunesTrack> iTunesTrackList::GetTrackByPersistentId(const QString& persistentId) const {
  return persistentIdDictionary.value(persistentId);
}
