#pragma once
// The playlists of the library file in file order, indexed by playlist id (a
// later playlist with the same id takes the id's place).

#include "ElfData.h"
#include "ParseError.h"

#include <QHash>
#include <QList>
#include <memory>
#include <optional>

class iTunesPlaylist;

class iTunesPlaylistList {
public:
  iTunesPlaylistList() = default;

  // Cuts the playlists section into entries; entries without a persistent id
  // are dropped. Stops at the first entry that fails, keeping those before it.
  std::optional<ParseError> Parse(const ElfData& section);
  std::shared_ptr<iTunesPlaylist> GetPlaylist(std::int32_t playlistId) const;
  void Add(const std::shared_ptr<iTunesPlaylist>& playlist);

  QList<std::shared_ptr<iTunesPlaylist>> Playlists;

private:
  QHash<std::int32_t, std::shared_ptr<iTunesPlaylist>> PlaylistsDictionary;
};
