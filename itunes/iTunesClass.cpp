#include "iTunesClass.h"

#include "FileHash.h"
#include "GlobalCR.h"
#include "KeyScan.h"
#include "iTunesHeaderTokens.h"
#include "iTunesPlaylist.h"
#include "iTunesSpecialFolder.h"
#include "iTunesTrack.h"

#include <AppServices.h>
#include <Cooperative.h>
#include <Exceptions.h>

namespace {

// Where the header, tracks and playlists sections lie, each found after the one
// before. A marker that is missing (a file with other line ends, a cut-off
// file) leaves its section and those after it empty; the header then runs to
// the end of the file so that the version can still be read. Sections are
// copied out only when they are parsed.
struct Sections {
  std::int64_t HeaderStart = 0, HeaderEnd = 0;
  std::int64_t TracksStart = 0, TracksEnd = 0;
  std::int64_t PlaylistsStart = 0, PlaylistsEnd = 0;
  QString NotFound; // see iTunesClass::NotFound
};

// What of the library's end is missing (the closing lines of the whole file
// were not found), its playlists begun at `from`: the end of their list (its
// closing line, the one at one tab), else the first closing line of the file
// after it. A file cut after its playlists has them whole.
QString NotFoundAfterPlaylistsStart(const ElfData& file, std::int64_t from) {
  const QString lf = GlobalCR::cr();
  const QString tab(QChar(9));
  static const ElfData playlistsEnd = ElfData::FromText(lf + tab + QStringLiteral("</array>"));
  static const ElfData dictEnd = ElfData::FromText(lf + QStringLiteral("</dict>"));
  const std::int64_t end = file.InStr(from, ElfData::End, playlistsEnd);
  if (end == 0) return QStringLiteral("end of its playlists");
  const std::int64_t dict = end + playlistsEnd.Length();
  if (!(file.Mid(dict, dictEnd.Length()) == dictEnd))
    return QStringLiteral("closing </dict> after the end of its playlists");
  return QStringLiteral("closing </plist> after the end of its playlists");
}

// A track list without tracks closes where marker 3 would begin inside it:
// the library's text is whole if its closing lines follow.
QString NotFoundAfterEmptyTracks(const ElfData& file, std::int64_t after, const ElfData& closing) {
  const QString lf = GlobalCR::cr();
  const QString tab(QChar(9));
  static const ElfData emptyTracks =
      ElfData::FromText(lf + tab + QStringLiteral("</dict>") + lf + tab +
                        QStringLiteral("<key>Playlists</key>") + lf + tab + QStringLiteral("<array>"));
  if (file.InStr(after, ElfData::End, emptyTracks) != after)
    return QStringLiteral("end of its tracks and start of its playlists");
  if (file.InStr(after + emptyTracks.Length(), ElfData::End, closing) == 0)
    return NotFoundAfterPlaylistsStart(file, after + emptyTracks.Length());
  return {};
}

Sections Find(const ElfData& file) {
  const QString lf = GlobalCR::cr();
  const QString tab(QChar(9));
  static const ElfData marker1 = ElfData::FromText(QStringLiteral("<dict>"));
  static const ElfData marker2 =
      ElfData::FromText(QStringLiteral("<key>Tracks</key>") + lf + tab + QStringLiteral("<dict>"));
  static const ElfData marker3 =
      ElfData::FromText(QStringLiteral("</dict>") + lf + tab + QStringLiteral("</dict>") + lf + tab +
                        QStringLiteral("<key>Playlists</key>") + lf + tab + QStringLiteral("<array>"));
  static const ElfData marker4 = ElfData::FromText(
      QStringLiteral("</array>") + lf + QStringLiteral("</dict>") + lf + QStringLiteral("</plist>"));
  Sections s;
  const std::int64_t p1 = file.InStr(1, ElfData::End, marker1);
  s.NotFound = QStringLiteral("opening <dict>");
  if (p1 == 0) return s;
  const std::int64_t p2 = file.InStr(p1 + marker1.Length(), ElfData::End, marker2);
  s.HeaderStart = p1 + marker1.Length();
  s.HeaderEnd = p2 != 0 ? p2 : file.Length() + 1;
  s.NotFound = QStringLiteral("start of its tracks");
  if (p2 == 0) return s;
  const std::int64_t p3 = file.InStr(p2 + marker2.Length(), ElfData::End, marker3);
  if (p3 == 0) {
    s.NotFound = NotFoundAfterEmptyTracks(file, p2 + marker2.Length(), marker4);
    return s;
  }
  s.TracksStart = p2 + marker2.Length();
  s.TracksEnd = p3;
  const std::int64_t p4 = file.InStr(p3 + marker3.Length(), ElfData::End, marker4);
  if (p4 == 0) {
    s.NotFound = NotFoundAfterPlaylistsStart(file, p3 + marker3.Length());
    return s;
  }
  s.NotFound.clear();
  s.PlaylistsStart = p3 + marker3.Length();
  s.PlaylistsEnd = p4;
  return s;
}

::FolderItem RequireLibraryFile() {
  ::FolderItem file = iTunesSpecialFolder::MusicLibrary();
  if (file.IsNil()) throw NilObjectException(QStringLiteral("no iTunes library file"));
  return file;
}

std::shared_ptr<iTunesClass> gShared;
QString gSharedHash;
std::uint32_t gSharedSize = 0;

} // namespace

iTunesClass::iTunesClass(bool parseHeader, bool parseTracks, bool parsePlaylists)
    : iTunesClass(RequireLibraryFile(), parseHeader, parseTracks, parsePlaylists) {}

iTunesClass::iTunesClass(const ::FolderItem& libraryFile, bool parseHeader, bool parseTracks,
                         bool parsePlaylists) {
  if (libraryFile.IsNil()) throw NilObjectException(QStringLiteral("no iTunes library file"));
  Load(ElfData::FromFile(libraryFile), parseHeader, parseTracks, parsePlaylists);
}

iTunesClass::iTunesClass(const ElfData& contents, bool parseHeader, bool parseTracks, bool parsePlaylists) {
  Load(contents, parseHeader, parseTracks, parsePlaylists);
}

void iTunesClass::Load(const ElfData& contents, bool parseHeader, bool parseTracks, bool parsePlaylists) {
  const Sections at = Find(contents);
  NotFound = at.NotFound;
  if (parseHeader && Parse(contents.Range(at.HeaderStart, at.HeaderEnd))) {
    lasterrorcode = QStringLiteral("Header Parse Error");
    return;
  }
  if (parseTracks && mTracks.Parse(contents.Range(at.TracksStart, at.TracksEnd))) {
    lasterrorcode = QStringLiteral("Tracks Parse Error");
    return;
  }
  if (parsePlaylists && mPlaylists.Parse(contents.Range(at.PlaylistsStart, at.PlaylistsEnd))) {
    lasterrorcode = QStringLiteral("Playlist Parse Error");
    return;
  }
  if (parseTracks && parsePlaylists) LinkPlaylistsAndTracks();
}

std::optional<ParseError> iTunesClass::Parse(const ElfData& header) {
  static iTunesHeaderTokens tok;
  tok.Info = this;
  auto error = KeyScan::Run(header, tok);
  tok.Info = nullptr;
  return error;
}

void iTunesClass::LinkPlaylistsAndTracks() {
  for (const auto& playlist : mPlaylists.Playlists) {
    for (const iTunesPlaylistTrack& item : playlist->PlaylistTracks) {
      // An item whose track is not in the library is left out rather than
      // linked as an empty track.
      if (auto track = GetTrackByID(item.TrackID)) {
        track->Playlists.append(playlist);
        playlist->Tracks.append(track);
      }
      platform::Yield();
    }
    platform::Yield();
  }
}

::FolderItem iTunesClass::MusicFolder() const {
  App().MsgBox(QStringLiteral("check on Mac iTunesClass.MusicFolder"));
  return {};
}

const QList<std::shared_ptr<iTunesTrack>>& iTunesClass::Tracks() const {
  return mTracks.Tracks;
}

std::shared_ptr<iTunesTrack> iTunesClass::GetTrackByID(std::int32_t trackId) const {
  return mTracks.GetTrackById(trackId);
}

const QList<std::shared_ptr<iTunesPlaylist>>& iTunesClass::Playlists() const {
  return mPlaylists.Playlists;
}

std::shared_ptr<iTunesTrack> iTunesClass::GetTrackByIndex(std::int32_t index) const {
  if (index < 0 || index >= mTracks.Tracks.size())
    throw OutOfBoundsException(QStringLiteral("track index %1 of %2").arg(index).arg(mTracks.Tracks.size()));
  return mTracks.Tracks.at(index);
}

std::shared_ptr<iTunesPlaylist> iTunesClass::GetPlaylistsByID(std::int32_t playlistId) const {
  return mPlaylists.GetPlaylist(playlistId);
}

std::shared_ptr<iTunesTrack> iTunesClass::GetTrackByPersistentId(const QString& persistentId) const {
  return mTracks.GetTrackByPersistentId(persistentId);
}

std::shared_ptr<iTunesClass> iTunesClass::NewInstance() {
  const ::FolderItem file = RequireLibraryFile();
  const auto size = static_cast<std::uint32_t>(file.Length());
  const QString hash = FileHash::MD5(file);
  // Both must differ; a rewrite of the same length is not read again.
  if (size != gSharedSize && hash != gSharedHash) {
    gSharedSize = size;
    gSharedHash = hash;
    gShared = std::make_shared<iTunesClass>(file, true, true, true);
  }
  return gShared;
}

void iTunesClass::ResetSharedInstance() {
  gShared.reset();
  gSharedHash.clear();
  gSharedSize = 0;
}
