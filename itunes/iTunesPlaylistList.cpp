#include "iTunesPlaylistList.h"

#include "ElfDataFields.h"
#include "iTunesPlaylist.h"

#include <Cooperative.h>

std::optional<ParseError> iTunesPlaylistList::Parse(const ElfData& section) {
  // Each entry begins with its name; the split removes that key, so it is put
  // back in front of every piece and "Name" is read like any other key.
  static const ElfData entryMarker(QByteArrayLiteral("<key>Name</key><string>"));
  ElfDataFields pieces(section, entryMarker);
  while (pieces.MoveNext()) {
    auto playlist = std::make_shared<iTunesPlaylist>();
    if (auto error = playlist->Parse(entryMarker + pieces.Current())) return error;
    if (!playlist->PlaylistPersistentID.isEmpty()) Add(playlist);
    platform::Yield();
  }
  return std::nullopt;
}

std::shared_ptr<iTunesPlaylist> iTunesPlaylistList::GetPlaylist(std::int32_t playlistId) const {
  return PlaylistsDictionary.value(playlistId);
}

void iTunesPlaylistList::Add(const std::shared_ptr<iTunesPlaylist>& playlist) {
  Playlists.append(playlist);
  PlaylistsDictionary.insert(playlist->PlaylistID, playlist);
}
