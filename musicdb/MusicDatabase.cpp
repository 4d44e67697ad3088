/*
 * Chooses one device's music database file and reads it into track and playlist lists. The
 * constructor prefers the compressed name. It falls back to the plain one only when the compressed
 * name holds something no database can be and a plausible plain file exists. Parse makes both
 * lists empty and checks the file in HasContent. It then builds the root that matches the chosen
 * name, reads it, lets TakeLists swap in the lists found in the tree, and binds playlist items to
 * tracks. Damage is collected in _damage and logged once rather than thrown.
 */
#include "MusicDatabase.h"

#include "ListContainerHeader.h"
#include "MusicDbLog.h"
#include "PlaylistList.h"
#include "TrackList.h"
#include "TrackListContainer.h"
#include "iTunesCDBRoot.h"

#include <DatabaseDevice.h>
#include <DeviceFiles.h>
#include <Exceptions.h>

Q_LOGGING_CATEGORY(lcMusicDb, "snapwick.musicdb")

namespace {
const QString kCompressedName = QStringLiteral("iTunesCDB");
const QString kPlainName = QStringLiteral("iTunesDB");

// Why the file at `path` holds no database: not a regular file, or too short
// for the root record's header. Empty when it may hold one.
QString HoldsNoDatabase(DeviceFiles& files, const QString& path) {
  if (QString refusal = files.NotRegularFile(path); !refusal.isEmpty()) return refusal;
  const std::uint64_t length = files.GetFileLength(path);
  // Both names are measured against the compressed root's required header size, since
  // HoldsNoDatabase is applied to the plain file as well.
  const auto header = static_cast<std::uint64_t>(iTunesCDBRoot().RequiredHeaderSize());
  if (length >= header) return {};
  if (length == 0) return QStringLiteral("\"%1\" is empty.").arg(files.ShownPath(path));
  return QStringLiteral("\"%1\" holds %2 bytes, fewer than the %3 of a database header.")
      .arg(files.ShownPath(path))
      .arg(length)
      .arg(header);
}

} // namespace

MusicDatabase::MusicDatabase(const std::shared_ptr<DatabaseDevice>& device) : BaseDatabase(device) {
  // A null device or a null file system is refused here, before any path is built.
  const auto fileSystem = RequireObject(RequireObject(device, "MusicDatabase: no device")->Files(),
                                        "MusicDatabase: no file system");
  const QString folder = fileSystem->iTunesFolderPath();
  const QString compressed = fileSystem->CombinePath(folder, kCompressedName);
  const QString plain = fileSystem->CombinePath(folder, kPlainName);
  // Anything under the compressed name wins at first, even a folder; the checks below can still
  // move the choice to the plain name.
  _databaseFilePath = fileSystem->FileExists(compressed) ? compressed : plain;
  if (_databaseFilePath == plain) return;
  // A folder, a special file or a file too short for a header under the
  // compressed form's name hides no database beside it.
  const QString refusal = HoldsNoDatabase(*fileSystem, compressed);
  // Stays with the compressed name when it may hold a database, when no plain file exists, or when
  // the plain one is unusable too. For example, a folder named iTunesCDB beside a regular, long
  // enough iTunesDB switches to iTunesDB with a warning.
  if (refusal.isEmpty() || !fileSystem->FileExists(plain) || !HoldsNoDatabase(*fileSystem, plain).isEmpty())
    return;
  qCWarning(lcMusicDb, "%s The music database is read from \"%s\".", qPrintable(refusal),
            qPrintable(fileSystem->ShownPath(plain)));
  _databaseFilePath = plain;
}

// The database file as the log's reader knows it: its path on the computer
// where the device is a mounted volume.
QString MusicDatabase::Shown() const {
  return Files()->ShownPath(_databaseFilePath);
}

// The checks run in order: missing and empty files are logged as information, a non-regular or
// oversized file as a warning, and each returns false so Parse keeps its empty lists.
bool MusicDatabase::HasContent() {
  const auto fileSystem = Files();
  if (!fileSystem->FileExists(_databaseFilePath)) {
    qCInfo(lcMusicDb, "no music database at \"%s\"", qPrintable(Shown()));
    return false;
  }
  if (const QString refusal = fileSystem->NotRegularFile(_databaseFilePath); !refusal.isEmpty()) {
    qCWarning(lcMusicDb, "%s No music database is read.", qPrintable(refusal));
    return false;
  }
  const std::uint64_t length = fileSystem->GetFileLength(_databaseFilePath);
  if (length == 0) {
    qCInfo(lcMusicDb, "the music database \"%s\" is empty", qPrintable(Shown()));
    return false;
  }
  if (length > static_cast<std::uint64_t>(iTunesDBRoot::kMaxDatabaseBytes)) {
    qCWarning(lcMusicDb,
              "the music database \"%s\" holds %llu bytes, more than the %lld a database may hold; not read",
              qPrintable(Shown()), static_cast<unsigned long long>(length),
              static_cast<long long>(iTunesDBRoot::kMaxDatabaseBytes));
    return false;
  }
  return true;
}

void MusicDatabase::Parse() {
  // Made before any check so that every early return leaves lists that callers can walk.
  TracksList = std::make_shared<TrackList>();
  PlaylistsList = std::make_shared<PlaylistList>();
  if (!HasContent()) return;
  if (_databaseFilePath.endsWith(kCompressedName))
    DatabaseRoot = std::make_shared<iTunesCDBRoot>();
  else
    DatabaseRoot = std::make_shared<iTunesDBRoot>();
  // Binding comes last so items see the track list TakeLists settled on; without a track section
  // every item binds against the empty list and gets no track.
  ReadDatabase(DatabaseRoot);
  TakeLists();
  PlaylistsList->ResolveTracks(TracksList.get());
  if (_damage.Any())
    qCWarning(lcMusicDb, "the music database \"%s\" is damaged: %s (%d findings)", qPrintable(Shown()),
              qPrintable(_damage.First()), _damage.Count());
}

void MusicDatabase::TakeLists() {
  // A section missing from a file cut short was lost with its end.
  const QString missing =
      DatabaseRoot->Cut() ? QStringLiteral("the data end before it") : QStringLiteral("none");
  if (const auto section = DatabaseRoot->GetChildSection(GlobalEnums::MHSDSectionType::Tracks)) {
    const auto body = std::dynamic_pointer_cast<TrackListContainer>(section->GetListContainer());
    // A track section with another kind of body, or with no list, keeps the empty list and notes
    // no damage.
    if (body && body->GetTrackList()) TracksList = body->GetTrackList();
  } else {
    _damage.Note(QStringLiteral("mhbd: expected a track section (mhsd of type 1), found %1").arg(missing));
  }
  if (const auto playlists = DatabaseRoot->GetPlaylistList())
    PlaylistsList = playlists;
  else
    _damage.Note(QStringLiteral("mhbd: expected a playlist section (mhsd of type %1), found %2")
                     .arg(DatabaseRoot->Cut() ? QStringLiteral("2") : QStringLiteral("2 or 3"), missing));
}
