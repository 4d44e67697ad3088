#pragma once
// One track entry of the library file.

#include "ElfData.h"
#include "ParseError.h"

#include <FolderItem.h>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class FileMappingMBS;
class iTunesPlaylist;

class iTunesTrack {
public:
  iTunesTrack();
  ~iTunesTrack();

  // Fills the track from the keys of one entry.
  std::optional<ParseError> Parse(const ElfData& entry);

  // The file of `Location`, cached once found; nil when the location is no file URL.
  ::FolderItem FolderItem();
  // Every byte of the file; NilObjectException when there is no file.
  ElfData FolderItemElfData();
  // The open mapping of the file, cached from the first call; null when it cannot be opened.
  ::FileMappingMBS* FileMappingMBS();
  // NilObjectException when no mapping was asked for before.
  void CloseFileMappingMBS();

  QString Name;
  QString Album;
  QString Genre;
  std::int32_t Size = 0;
  QString TrackCount;
  QString Year;
  QString PlayCount;
  QString Location;
  QString Kind;
  std::int32_t TotalTime = 0;
  QString Artist;
  std::int32_t TrackID = 0;
  QString Composer;
  QString PersistentID;
  std::int32_t Rating = 0;
  // The playlists that list this track; they own their tracks, so the way back is weak.
  QList<std::weak_ptr<iTunesPlaylist>> Playlists;
  std::int32_t BitRate = 0;

private:
  ::FolderItem mFolderItem;
  std::unique_ptr<::FileMappingMBS> mFilemappingMBS;
};
