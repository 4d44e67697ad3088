// The music database reader over arbitrary bytes, in both forms: the tree
// read, the section lookups, the binding of playlist items and the accessors.
// The first input byte chooses how the rest is read: 0 as a plain database,
// 1 as a compressed one as it stands, 2 as a plain one that this harness
// compresses first, so the sections behind the inflation are explored too.
#include "FuzzApp.h"

#include <DatabaseStream.h>
#include <Exceptions.h>
#include <ListContainerHeader.h>
#include <Playlist.h>
#include <PlaylistItem.h>
#include <PlaylistList.h>
#include <QLoggingCategory>
#include <QtEndian>
#include <Track.h>
#include <TrackList.h>
#include <TrackListContainer.h>
#include <cstddef>
#include <cstdint>
#include <iTunesCDBRoot.h>

namespace {

// The root header as it stands, the rest as one zlib stream.
QByteArray CompressedForm(const QByteArray& plain) {
  if (plain.size() < 8) return plain;
  const auto header =
      std::clamp<qsizetype>(qFromLittleEndian<std::int32_t>(plain.constData() + 4), 0, plain.size());
  QByteArray compressed = plain.left(header) + qCompress(plain.mid(header)).mid(4);
  if (compressed.size() >= 12)
    qToLittleEndian(static_cast<std::int32_t>(compressed.size()), compressed.data() + 8);
  return compressed;
}

void Exercise(iTunesDBRoot& root) {
  std::shared_ptr<TrackList> tracks;
  if (const auto section = root.GetChildSection(GlobalEnums::MHSDSectionType::Tracks))
    if (const auto body = std::dynamic_pointer_cast<TrackListContainer>(section->GetListContainer()))
      tracks = body->GetTrackList();
  if (tracks) {
    for (const auto& track : tracks->ReturnAllTracks())
      (void)track->Title(), (void)track->FilePath(), (void)track->Album(), (void)track->Artist(),
          (void)track->Genre(), (void)track->Rating().ToString(), (void)track->Length().Seconds(),
          (void)track->DateAdded().DateTime();
    (void)tracks->ReturnAllTracksForMusic();
    (void)tracks->GetSectionSize();
  }
  if (const auto playlists = root.GetPlaylistList()) {
    playlists->ResolveTracks(tracks.get());
    for (const auto& playlist : playlists->Playlists())
      (void)playlist->Name(), (void)playlist->TrackCount();
    (void)playlists->GetMasterPlaylist();
    (void)playlists->GetSectionSize();
  }
  try {
    (void)root.GetSectionSize(); // a section without body raises, as it may
  } catch (const RuntimeException&) {
  }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzApp app;
  static const bool quiet =
      (QLoggingCategory::setFilterRules(QStringLiteral("snapwick.musicdb.warning=false")), true);
  (void)quiet;
  SetApp(&app);
  if (size == 0) return 0;
  const int mode = data[0] % 3;
  QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
  if (mode == 2) bytes = CompressedForm(bytes);
  DatabaseStream stream(bytes); // as a device's file is read: with its damage notes
  std::shared_ptr<iTunesDBRoot> root =
      mode == 0 ? std::make_shared<iTunesDBRoot>() : std::make_shared<iTunesCDBRoot>();
  root->Read(nullptr, stream);
  Exercise(*root);
  return 0;
}
