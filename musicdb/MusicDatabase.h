#pragma once
// The music database of one device: "iTunesCDB" in its iTunes folder when the
// device has one, else "iTunesDB", read into a record tree whose playlist
// items are bound to their tracks.

#include <BaseDatabase.h>

class PlaylistList;
class TrackList;
class iTunesDBRoot;

class MusicDatabase : public BaseDatabase {
public:
  // Chooses the file; reads nothing.
  explicit MusicDatabase(const std::shared_ptr<DatabaseDevice>& device);

  // Reads the chosen file and binds the playlists. A missing or empty file, one
  // larger than a database may be, or a tree without a track or playlist
  // section, gives empty lists: a damaged music database never keeps the device
  // from loading; its damage is kept (Damage) and told in the program log. Only
  // a failure to copy the file passes to the caller.
  void Parse() override;

  // Null until Parse; the lists are empty rather than null afterwards.
  std::shared_ptr<TrackList> TracksList;
  // Null until Parse, and when there was no file to read.
  std::shared_ptr<iTunesDBRoot> DatabaseRoot;
  std::shared_ptr<PlaylistList> PlaylistsList;

private:
  QString Shown() const;
  bool HasContent();
  void TakeLists();
};
