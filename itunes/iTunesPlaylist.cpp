#include "iTunesPlaylist.h"

#include "KeyScan.h"
#include "iTunesPlaylistTokens.h"

std::optional<ParseError> iTunesPlaylist::Parse(const ElfData& entry) {
  // One token object serves every entry; a scan never gives way, so it is never shared.
  static iTunesPlaylistTokens tok;
  tok.Info = this;
  auto error = KeyScan::Run(entry, tok);
  tok.Info = nullptr;
  return error;
}
