#pragma once
// The keys of a playlist entry and where their values go. Texts are taken as
// written, entity references included.

#include "ElfDataParser.h"
#include "iTunesPlaylist.h"

class iTunesPlaylistTokens : public ElfDataParser {
public:
  iTunesPlaylistTokens();

  iTunesPlaylist* Info = nullptr;

private:
  using Setter = void (*)(iTunesPlaylist&, const ElfData&, std::int64_t);
  void Register(const QString& key, Setter setter);
  // The enum shares its name with the playlist's property, hence "enum".
  void RegisterKind(const QString& key, enum iTunesPlaylist::Type type);
};
