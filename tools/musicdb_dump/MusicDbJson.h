#pragma once
// The music database of a device as one JSON document, in the dump's fixed key
// order: {"file","version","tracks":[...],"playlists":[...]}. Texts as the
// reader gives them (defaults included), dates as the stored 1904-based
// stamps, "item_track_ids" every item's track id, "track_ids" the tracks the
// items bound, each once.

#include <QByteArray>
#include <cstdio>

class MusicDatabase;

namespace MusicDbJson {

QByteArray Dump(MusicDatabase& database);
// The same written to `file` piece by piece; false when the file took less.
bool Dump(MusicDatabase& database, std::FILE* file);

} // namespace MusicDbJson
