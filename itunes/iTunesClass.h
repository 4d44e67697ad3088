#pragma once
// The iTunes library: the library file cut into its header, tracks and
// playlists by byte searches, and the sections asked for parsed.

#include "ElfData.h"
#include "ParseError.h"
#include "iTunesPlaylistList.h"
#include "iTunesTrackList.h"

#include <FolderItem.h>
#include <QList>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class iTunesPlaylist;
class iTunesTrack;

class iTunesClass {
public:
  // Reads the library file that the iTunes preferences name; NilObjectException
  // when there is none. A section that fails to parse is named in
  // `lasterrorcode` and ends the reading without an exception.
  iTunesClass(bool parseHeader, bool parseTracks, bool parsePlaylists);
  // The same over a given library file.
  iTunesClass(const ::FolderItem& libraryFile, bool parseHeader, bool parseTracks, bool parsePlaylists);
  // The same over the bytes of a library file.
  iTunesClass(const ElfData& contents, bool parseHeader, bool parseTracks, bool parsePlaylists);

  // Always nil: the library's own music folder is not resolved on this system.
  ::FolderItem MusicFolder() const;
  const QList<std::shared_ptr<iTunesTrack>>& Tracks() const;
  std::shared_ptr<iTunesTrack> GetTrackByID(std::int32_t trackId) const;
  const QList<std::shared_ptr<iTunesPlaylist>>& Playlists() const;
  // OutOfBoundsException outside 0 … track count - 1.
  std::shared_ptr<iTunesTrack> GetTrackByIndex(std::int32_t index) const;
  std::shared_ptr<iTunesPlaylist> GetPlaylistsByID(std::int32_t playlistId) const;
  std::shared_ptr<iTunesTrack> GetTrackByPersistentId(const QString& persistentId) const;
  // The groups of tracks that hold the same song, each of two or more tracks,
  // found among tracks of the same whole seconds by sampled file contents or
  // by fingerprint (DuplicateFinder, which also tells what it left out).
  // Posts "update status" for every pair it compares.
  QList<std::shared_ptr<iTunesTrackList>> DuplicateTracks() const;
  // Empties the fingerprints kept for the whole process (tests, benchmarks).
  static void ForgetFingerprints();

  // The header parse.
  std::optional<ParseError> Parse(const ElfData& header);

  // The automatic-sync switch in the iTunes preferences file.
  bool AutoSync() const;
  void SetAutoSync(bool on);

  // The shared library object, read again when the library file's length and
  // hash both changed since its last reading; null before any reading.
  static std::shared_ptr<iTunesClass> NewInstance();
  // Forgets the shared object (tests).
  static void ResetSharedInstance();

  QString lasterrorcode;
  // Empty when the file's text was found to its end in the layout it is cut
  // by; else the first part of that layout not found ("end of its playlists",
  // or "closing </plist> after the end of its playlists" for a file whose
  // playlists are whole): the file was cut short or written with other line
  // ends, and the sections from there on were left empty.
  QString NotFound;
  std::int32_t MajorVersion = 0;
  std::int32_t MinorVersion = 0;
  QString ApplicationVersion;
  QString MusicFolderText;
  QString LibraryPersistentID;

private:
  void Load(const ElfData& contents, bool parseHeader, bool parseTracks, bool parsePlaylists);
  void LinkPlaylistsAndTracks();

  iTunesTrackList mTracks;
  iTunesPlaylistList mPlaylists;
};
