#include "MusicDbJson.h"

#include <MusicDatabase.h>
#include <Playlist.h>
#include <PlaylistItem.h>
#include <PlaylistList.h>
#include <Track.h>
#include <TrackList.h>
#include <iTunesDBRoot.h>

namespace MusicDbJson {
namespace {

// Appends keys and values in the order they come; commas and quoting are its business.
class Writer {
public:
  Writer& Open(char bracket) {
    Separate();
    _out += bracket;
    _first = true;
    return *this;
  }
  Writer& Close(char bracket) {
    _out += bracket;
    _first = false;
    return *this;
  }
  Writer& Key(const char* key) {
    Separate();
    Quoted(QByteArray(key));
    _out += ':';
    _first = true;
    return *this;
  }
  Writer& Text(const QString& text) {
    Separate();
    Quoted(text.toUtf8());
    return *this;
  }
  template <class Value> Writer& Number(Value value) {
    Separate();
    _out += QByteArray::number(value);
    return *this;
  }
  Writer& Boolean(bool value) {
    Separate();
    _out += value ? "true" : "false";
    return *this;
  }
  QByteArray Result() const { return _out + '\n'; }

private:
  void Separate() {
    if (!_first) _out += ',';
    _first = false;
  }
  void Quoted(const QByteArray& utf8) {
    _out += '"';
    for (const char c : utf8) {
      if (c == '"' || c == '\\') {
        _out += '\\';
        _out += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        _out += "\\u00";
        _out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0');
      } else {
        _out += c;
      }
    }
    _out += '"';
  }

  QByteArray _out;
  bool _first = true;
};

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

} // namespace

QByteArray Dump(MusicDatabase& database) {
  Writer w;
  w.Open('{');
  w.Key("file").Text(database.DatabaseFilePath().endsWith(QLatin1String("iTunesCDB"))
                         ? QStringLiteral("iTunesCDB")
                         : QStringLiteral("iTunesDB"));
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
  return w.Result();
}

} // namespace MusicDbJson
