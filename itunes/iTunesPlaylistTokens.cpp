/*
 * Binds each playlist key to a setter on the playlist being parsed. Plain keys copy their value.
 * Kind keys set Type only when their boolean value is true. Smart Info only marks the playlist as
 * smart. Every handler writes only while Info points at a playlist; the playlist parse sets Info
 * before its scan and clears it after.
 */
#include "iTunesPlaylistTokens.h"

#include "ValueReaders.h"

using ValueReaders::GrabBoolean;
using ValueReaders::GrabInteger;
using ValueReaders::GrabString;

iTunesPlaylistTokens::iTunesPlaylistTokens() {
  Register(QStringLiteral("Name"),
           [](iTunesPlaylist& p, const ElfData& b, std::int64_t v) { p.Name = GrabString(b, v); });
  Register(QStringLiteral("Master"),
           [](iTunesPlaylist& p, const ElfData& b, std::int64_t v) { p.Master = GrabBoolean(b, v); });
  Register(QStringLiteral("Playlist ID"),
           [](iTunesPlaylist& p, const ElfData& b, std::int64_t v) { p.PlaylistID = GrabInteger(b, v); });
  Register(QStringLiteral("Playlist Persistent ID"), [](iTunesPlaylist& p, const ElfData& b, std::int64_t v) {
    p.PlaylistPersistentID = GrabString(b, v);
  });
  Register(QStringLiteral("Parent Persistent ID"), [](iTunesPlaylist& p, const ElfData& b, std::int64_t v) {
    p.ParentPersistentID = GrabString(b, v);
  });
  // Each Track ID key adds one more item, so an id that appears twice in an entry is listed twice.
  Register(QStringLiteral("Track ID"), [](iTunesPlaylist& p, const ElfData& b, std::int64_t v) {
    p.PlaylistTracks.append(iTunesPlaylistTrack{GrabInteger(b, v)});
  });
  Register(QStringLiteral("Distinguished Kind"), [](iTunesPlaylist& p, const ElfData& b, std::int64_t v) {
    p.DistinguishedKind = GrabInteger(b, v);
  });
  // A kind key whose value is false leaves Type unchanged, so it does not undo a kind already set.
  RegisterKind(QStringLiteral("Music"), iTunesPlaylist::Type::Music);
  RegisterKind(QStringLiteral("Movies"), iTunesPlaylist::Type::Movies);
  RegisterKind(QStringLiteral("TV Shows"), iTunesPlaylist::Type::TVShows);
  RegisterKind(QStringLiteral("Podcasts"), iTunesPlaylist::Type::Podcasts);
  RegisterKind(QStringLiteral("Audiobooks"), iTunesPlaylist::Type::Audiobooks);
  RegisterKind(QStringLiteral("Purchased Music"), iTunesPlaylist::Type::PurchasedMusic);
  RegisterKind(QStringLiteral("Party Shuffle"), iTunesPlaylist::Type::PartyShuffle);
  RegisterKind(QStringLiteral("iTunesU"), iTunesPlaylist::Type::iTunesU);
  RegisterKind(QStringLiteral("Folder"), iTunesPlaylist::Type::Folder);
  // Any smart rules make the playlist smart; the rules themselves are not read.
  Register(QStringLiteral("Smart Info"),
           [](iTunesPlaylist& p, const ElfData&, std::int64_t) { p.Smart = true; });
}

// Same wrapping as in the header tokens: the position passed in is where the key's value is read
// from.
void iTunesPlaylistTokens::Register(const QString& key, Setter setter) {
  TokenHandler(key, [this, setter](const ElfData& buffer, std::int64_t, std::int64_t, std::int64_t position) {
    if (Info) setter(*Info, buffer, position);
    return 0;
  });
}

// The type is captured per key, so one handler shape serves all nine kinds.
void iTunesPlaylistTokens::RegisterKind(const QString& key, enum iTunesPlaylist::Type type) {
  TokenHandler(key, [this, type](const ElfData& buffer, std::int64_t, std::int64_t, std::int64_t position) {
    if (Info && GrabBoolean(buffer, position)) Info->Type = type;
    return 0;
  });
}
