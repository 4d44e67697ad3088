/*
 * Holds what the playlist token handlers fill in while an entry is scanned, and the tracks it
 * lists once the library links them.
 */
#pragma once
// One playlist entry of the library file.

#include "ElfData.h"
#include "ParseError.h"
#include "iTunesPlaylistTrack.h"

#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class iTunesTrack;

class iTunesPlaylist {
public:
  enum class Type : std::int32_t {
    None = 0,
    Music = 1,
    Movies = 2,
    TVShows = 3,
    Podcasts = 4,
    Audiobooks = 5,
    PurchasedMusic = 6,
    PartyShuffle = 7,
    iTunesU = 8,
    Folder = 9,
  };

  // Fills the playlist from the keys of one entry.
  std::optional<ParseError> Parse(const ElfData& entry);

  QString Name;
  bool Master = false;
  QString PlaylistPersistentID;
  bool AllItems = false;
  QList<iTunesPlaylistTrack> PlaylistTracks;
  std::int32_t PlaylistID = 0;
  // Set by a kind key whose value is true; an entry with no such key stays None.
  enum Type Type = Type::None;
  QString ParentPersistentID;
  bool Smart = false;
  // Stays -1 until a Distinguished Kind key is read.
  std::int32_t DistinguishedKind = -1;
  // Filled only by the library's linking, and only for items whose track id it finds;
  // PlaylistTracks keeps every id that was read.
  QList<std::shared_ptr<iTunesTrack>> Tracks;
};
