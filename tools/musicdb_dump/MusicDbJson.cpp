/*
 * Turns a device's music database into one JSON document using a small buffering Writer. Write
 * walks the database in a fixed order (header fields, every track, every playlist) through
 * WriteTrack and WritePlaylist, which only name keys and values while the Writer adds commas,
 * quotes and escapes. Both Dump overloads share Write. One keeps the whole text in memory and
 * returns it. The other hands the buffer to a file whenever a closed object or array leaves it at
 * 64 KiB or more, and reports any short write at the end.
 */
#include "MusicDbJson.h"

#include <MusicDatabase.h>
#include <Playlist.h>
#include <PlaylistItem.h>
#include <PlaylistList.h>
#include <QStringEncoder>
#include <Track.h>
#include <TrackList.h>
#include <charconv>
#include <cstring>
#include <iTunesDBRoot.h>
#include <string>

namespace MusicDbJson {
namespace {

// Appends keys and values in the order they come; commas and quoting are its
// business. Texts are encoded straight into the buffer a run of plain
// characters at a time, numbers written in place; with a file, the buffer is
// handed to it whenever it holds a good piece, so a large library never sits
// whole in memory as text.
class Writer {
public:
  // Reserves a quarter above the flush mark, so a buffer that passes the mark before the next
  // Close rarely needs to grow.
  explicit Writer(std::FILE* file = nullptr) : _file(file) { _out.reserve(kFlushAt + kFlushAt / 4); }

  // Puts a comma before the bracket when it is not the first item, then marks the next item as
  // first, so no comma follows the bracket.
  Writer& Open(char bracket) {
    Separate();
    _out += bracket;
    _first = true;
    return *this;
  }
  // After a closing bracket, the next sibling needs a comma, hence _first is false. The buffer
  // goes to the file only here, so each piece ends at a whole object or array.
  Writer& Close(char bracket) {
    _out += bracket;
    _first = false;
    MaybeFlush();
    return *this;
  }
  // N counts the terminating null, so "id" (N = 3) gives the 5 bytes "id": with no null copied.
  // Setting _first afterwards keeps the value from getting a comma after the colon.
  template <std::size_t N> Writer& Key(const char (&key)[N]) {
    Separate();
    char quoted[N + 2];
    quoted[0] = '"';
    std::memcpy(quoted + 1, key, N - 1);
    quoted[N] = '"';
    quoted[N + 1] = ':';
    _out.append(quoted, N + 2);
    _first = true;
    return *this;
  }
  // Copies plain characters in runs; only control characters below 0x20, quotes and backslashes
  // end a run. For a"b it encodes "a", escapes the quote, sets run to 2, then encodes "b".
  // Surrogate halves never end a run, so pairs stay whole.
  Writer& Text(QStringView text) {
    Separate();
    _out += '"';
    qsizetype run = 0; // where the plain characters not yet written begin
    for (qsizetype i = 0; i < text.size(); ++i) {
      const char16_t c = text[i].unicode();
      if (c >= 0x20 && c != u'"' && c != u'\\') continue;
      Encode(text.sliced(run, i - run));
      Escape(c);
      run = i + 1;
    }
    Encode(text.sliced(run));
    _out += '"';
    return *this;
  }
  // 24 bytes hold the sign and 20 digits of any 64-bit integer.
  template <class Value> Writer& Number(Value value) {
    Separate();
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), value);
    _out.append(digits, static_cast<std::size_t>(written.ptr - digits));
    return *this;
  }
  Writer& Boolean(bool value) {
    Separate();
    _out += value ? "true" : "false";
    return *this;
  }
  // The rest of the document and its closing newline; false when the file took less.
  bool Finish() {
    // The newline goes out through Flush with the rest, so a document smaller than the flush mark
    // reaches the file only here.
    _out += '\n';
    return Flush();
  }
  // With no file, nothing is ever flushed, so _out holds the whole document.
  QByteArray Result() {
    _out += '\n';
    return QByteArray(_out.data(), static_cast<qsizetype>(_out.size()));
  }

private:
  static constexpr std::size_t kFlushAt = 1 << 16;

  // Every key and value calls this first; _first is true just after Open or Key and false after
  // anything else.
  void Separate() {
    if (!_first) _out += ',';
    _first = false;
  }
  // Grows the buffer to the worst case, lets the encoder write in place, then trims it to what was
  // written. A run "é" (one unit) reserves 3 bytes, gets 2, and shrinks back by 1.
  void Encode(QStringView run) {
    if (run.isEmpty()) return;
    const std::size_t at = _out.size();
    // UTF-8 takes at most three bytes per UTF-16 unit.
    _out.resize(at + 3 * static_cast<std::size_t>(run.size()));
    char* end = _utf8.appendToBuffer(_out.data() + at, run);
    _out.resize(static_cast<std::size_t>(end - _out.data()));
  }
  void Escape(char16_t c) {
    if (c == u'"' || c == u'\\') {
      _out += '\\';
      _out += static_cast<char>(c);
      return;
    }
    static constexpr char kHex[] = "0123456789abcdef";
    const char escaped[] = {'\\', 'u', '0', '0', kHex[(c >> 4) & 0xF], kHex[c & 0xF]};
    _out.append(escaped, sizeof escaped);
  }
  // Only Close calls this, and only when a file was given.
  void MaybeFlush() {
    if (_file && _out.size() >= kFlushAt) Flush();
  }
  // The buffer is cleared even after a short write, and _failed stays set, so every later Flush
  // and Finish returns false.
  bool Flush() {
    if (!_file) return true;
    _failed = _failed || std::fwrite(_out.data(), 1, _out.size(), _file) != _out.size();
    _out.clear();
    return !_failed;
  }

  std::FILE* _file;
  std::string _out; // its small appends are inline; a QByteArray's take calls

  // Stateless, so each run is encoded on its own with nothing carried between calls.
  QStringEncoder _utf8{QStringEncoder::Utf8, QStringEncoder::Flag::Stateless};
  bool _first = true;
  bool _failed = false;
};

// Keys come in the dump's fixed order. The media type is cast to a 32-bit integer so it is written
// as a plain number.
void WriteTrack(Writer& w, Track& t) {
  w.Open('{');
  w.Key("id").Number(t.Id());
  w.Key("title").Text(t.Title());
  w.Key("artist").Text(t.Artist());
  w.Key("album").Text(t.Album());
  w.Key("album_artist").Text(t.AlbumArtist());
  w.Key("genre").Text(t.Genre());
  w.Key("composer").Text(t.Composer());
  w.Key("file_path").Text(t.FilePath());
  w.Key("media_type").Number(static_cast<std::int32_t>(t.MediaType()));
  w.Key("is_podcast").Boolean(t.IsPodcast());
  w.Key("rating").Number(t.Rating().iTunesRating());
  w.Key("star_rating").Number(t.Rating().StarRating());
  w.Key("size").Number(t.FileSize().ByteCount());
  w.Key("length_ms").Number(t.Length().Milliseconds());
  w.Key("track_number").Number(t.TrackNumber());
  w.Key("disc_number").Number(t.DiscNumber());
  w.Key("year").Number(t.Year());
  w.Key("play_count").Number(t.PlayCount());
  w.Key("bitrate").Number(t.Bitrate());
  w.Key("sample_rate").Number(t.SampleRate());
  w.Key("date_added").Number(t.DateAdded().TimeStamp());
  w.Key("date_modified").Number(t.DateLastModified().TimeStamp());
  w.Key("date_played").Number(t.DateLastPlayed().TimeStamp());
  w.Key("artwork_id").Number(t.ArtworkIdLink());
  w.Close('}');
}

// item_track_ids lists the track id stored in each item; track_ids lists what Tracks() returns.
void WritePlaylist(Writer& w, Playlist& p) {
  w.Open('{');
  w.Key("name").Text(p.Name());
  w.Key("id").Number(p.Id());
  w.Key("master").Boolean(p.IsMaster());
  w.Key("podcast").Boolean(p.IsPodcastPlaylist());
  w.Key("smart").Boolean(p.IsSmartPlaylist());
  w.Key("item_track_ids").Open('[');
  for (const auto& item : p.Items())
    w.Number(item->TrackId());
  w.Close(']');
  w.Key("track_ids").Open('[');
  for (const auto& track : p.Tracks())
    w.Number(track->Id());
  w.Close(']');
  w.Close('}');
}

void Write(Writer& w, MusicDatabase& database) {
  w.Open('{');
  // Only the end of the path decides: any path not ending in iTunesCDB is labelled iTunesDB.
  w.Key("file").Text(database.DatabaseFilePath().endsWith(QLatin1String("iTunesCDB"))
                         ? QStringLiteral("iTunesCDB")
                         : QStringLiteral("iTunesDB"));
  // A missing root gives version 0, and a missing track or playlist list gives an empty array, so
  // the document always has the same four keys.
  w.Key("version").Number(database.DatabaseRoot ? database.DatabaseRoot->VersionNumber() : 0);
  w.Key("tracks").Open('[');
  if (database.TracksList)
    for (const auto& track : database.TracksList->ReturnAllTracks())
      WriteTrack(w, *track);
  w.Close(']');
  w.Key("playlists").Open('[');
  if (database.PlaylistsList)
    for (const auto& playlist : database.PlaylistsList->Playlists())
      WritePlaylist(w, *playlist);
  w.Close(']');
  w.Close('}');
}

} // namespace

QByteArray Dump(MusicDatabase& database) {
  Writer w;
  Write(w, database);
  return w.Result();
}

// Returns what Finish returns, which stays false if any earlier flush was short.
bool Dump(MusicDatabase& database, std::FILE* file) {
  Writer w(file);
  Write(w, database);
  return w.Finish();
}

} // namespace MusicDbJson
