// Tracks, playlists, sections and roots of the music database read from bytes.
#include "MusicRecordReading.h"
#include "TestDevice.h"

#include <AlbumListContainer.h>
#include <Exceptions.h>
#include <ListContainerHeader.h>
#include <MusicDbFixture.h>
#include <Playlist.h>
#include <PlaylistItem.h>
#include <PlaylistList.h>
#include <PlaylistListContainer.h>
#include <PlaylistListV2Container.h>
#include <QFile>
#include <Track.h>
#include <TrackList.h>
#include <TrackListContainer.h>
#include <UnknownListContainer.h>
#include <iTunesCDBRoot.h>

using namespace MusicDbFixture;
using Type = GlobalEnums::MHSDSectionType;

namespace {

// Track ids in list order, with -1 for a null track so that gaps show in a compare.
QList<std::int32_t> Ids(const std::vector<std::shared_ptr<Track>>& tracks) {
  QList<std::int32_t> ids;
  for (const auto& track : tracks)
    ids << (track ? track->Id() : -1);
  return ids;
}

QByteArray TrackWithMediaType(std::int32_t id, std::int32_t mediaType) {
  return Mhit({.Id = id, .MediaType = mediaType}, {});
}

} // namespace

// Each test function gets a fresh TestDevice, so the log and message-box counts start empty.
class MusicDbRecordsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;

private slots:
  void init() { _device = std::make_unique<TestDevice>(); }
  void cleanup() { _device.reset(); }

  void trackHeaderSizes_data();
  void trackHeaderSizes();
  void trackFields();
  void trackTexts();
  void trackTitleIsNeverWritten();
  void trackFolderItem_data();
  void trackFolderItem();
  void mediaTypes();
  void findById();
  void emptyTrackListKeepsItsHeader();

  void bindingTakesEachTrackOnce();
  void playlistNames_data();
  void playlistNames();
  void masterAndPodcastPlaylists();
  void playlistHeaderSizes();

  void sectionBodies_data();
  void sectionBodies();
  void listSectionsEndWithTheirSize();
  void sectionWithWrongIdentifier();

  void rootHeader();
  void childSectionsByType();
  void wrongRootIdentifier();
  void compressedRootReadsTheSameSections();
};

// Header bytes past the first 258 are kept raw: 584 keeps 326, 388 keeps 130, 352 keeps 94 and 258
// keeps none. The artwork id is read from a 388-byte header or a larger one, not from a 352-byte
// one.
void MusicDbRecordsTest::trackHeaderSizes_data() {
  QTest::addColumn<int>("headerSize");
  QTest::addColumn<uint>("artworkId");
  QTest::addColumn<int>("rawHeaderBytes");
  QTest::newRow("584 reads the artwork id") << 584 << 4711u << 326;
  QTest::newRow("388 reads the artwork id") << 388 << 4711u << 130;
  QTest::newRow("352: no artwork id") << 352 << 0u << 94;
  QTest::newRow("258: no raw header") << 258 << 0u << 0;
}

void MusicDbRecordsTest::trackHeaderSizes() {
  QFETCH(int, headerSize);
  const QByteArray record = Mhit({.Id = 3, .ArtworkId = 4711}, {Text(1, "T")}, headerSize);
  Track track;
  // A text object follows the record, and ReadFrom must return the record's size, which leaves
  // that object for the next reader.
  QCOMPARE(ReadFrom(track, record + Text(1, "after")), record.size());
  QVERIFY(track.HeaderPassed());
  QCOMPARE(track.ArtworkIdLink(), Column<uint>("artworkId"));
  QCOMPARE(track.UnusedHeader().size(), Column<int>("rawHeaderBytes"));
  QCOMPARE(track.Title(), QStringLiteral("T"));
  QCOMPARE(track.GetSectionSize(), record.size());
}

// A rating of 80 gives 4 stars (80 / 20), and 61500 ms give 61 seconds, truncated. The checked
// fields not passed here, such as the database ids, BPM and checked flag, come from the values
// Mhit writes by default.
void MusicDbRecordsTest::trackFields() {
  Track track;
  ReadFrom(track, Mhit({.Id = 77,
                        .MediaType = 32,
                        .Rating = 80,
                        .Added = 100,
                        .Modified = 200,
                        .Played = 300,
                        .Size = 5000,
                        .LengthMs = 61500,
                        .TrackNumber = 4,
                        .DiscNumber = 2,
                        .Year = 1999,
                        .PlayCount = 12,
                        .Bitrate = 256,
                        .SampleRate = 44100u << 16},
                       {}));
  QCOMPARE(track.Id(), 77);
  QCOMPARE(static_cast<int>(track.MediaType()), 32);
  QCOMPARE(track.Rating().StarRating(), 4);
  QCOMPARE(track.DateAdded().TimeStamp(), 100u);
  QCOMPARE(track.DateLastModified().TimeStamp(), 200u);
  QCOMPARE(track.DateLastPlayed().TimeStamp(), 300u);
  QCOMPARE(track.FileSize().ByteCount(), 5000u);
  QCOMPARE(track.Length().Seconds(), 61u);
  QCOMPARE(track.TrackNumber(), 4u);
  QCOMPARE(track.AlbumTrackCount(), 12u);
  QCOMPARE(track.DiscNumber(), 2u);
  QCOMPARE(track.TotalDiscCount(), 2u);
  QCOMPARE(track.Year(), 1999u);
  QCOMPARE(track.PlayCount(), 12);
  QCOMPARE(track.Bitrate(), 256u);
  QCOMPARE(track.SampleRate(), 44100u << 16);
  QCOMPARE(track.DbId(), 0x1122334455667788);
  QCOMPARE(track.DbId2(), 0x0102030405060708u);
  QCOMPARE(track.Bpm(), 120);
  QVERIFY(track.IsChecked());
  QVERIFY(track.PodcastFlag() == false && track.RememberPlaybackPosition());
}

void MusicDbRecordsTest::trackTexts() {
  // Repeated, empty and raw objects show which object each field takes; album, artist and genre
  // fall back to fixed "Unknown" texts, while the composer stays an empty string.
  Track track;
  ReadFrom(track, Mhit({.Id = 1}, {Text(1, "Title"), Text(2, "::Music:a.mp3"), Text(2, ":second"),
                                   Text(4, ""), Text(12, ""), Text(22, "Band"), RawObject(3, "raw album")}));
  QCOMPARE(track.Title(), QStringLiteral("Title"));
  QCOMPARE(track.FilePath(), QStringLiteral(":Music:a.mp3")); // one ":" removed, from the first path
  QCOMPARE(track.Album(), QStringLiteral("Unknown Album"));   // a text object only counts as text
  QCOMPARE(track.Artist(), QStringLiteral("Unknown Artist"));
  QCOMPARE(track.Genre(), QStringLiteral("Unknown Genre"));
  QCOMPARE(track.Composer(), QString());
  QCOMPARE(track.AlbumArtist(), QStringLiteral("Band"));
  Track plain;
  // A path without a leading colon is kept whole, and a track with no title object reads an empty
  // title.
  ReadFrom(plain, Mhit({.Id = 2}, {Text(2, "Music:b.mp3")}));
  QCOMPARE(plain.FilePath(), QStringLiteral("Music:b.mp3"));
  QCOMPARE(plain.Title(), QString());
}

// Setting a title leaves the one that was read in place and shows one message box. A track built
// without reading reports the mhit identifier, a 388-byte header, Visible 1 and a header check not
// passed.
void MusicDbRecordsTest::trackTitleIsNeverWritten() {
  Track track;
  ReadFrom(track, Mhit({.Id = 1}, {Text(1, "Kept")}));
  track.Title(QStringLiteral("New"));
  QCOMPARE(track.Title(), QStringLiteral("Kept"));
  QCOMPARE(_device->app->MessageBoxes, QStringList{QStringLiteral("need to implement")});
  const Track made;
  QCOMPARE(made.Identifier(), QStringLiteral("mhit"));
  QCOMPARE(made.RecordHeaderSize(), 388);
  QCOMPARE(made.Visible(), 1);
  QVERIFY(!made.HeaderPassed());
}

// Colon-separated paths are walked from the device root, matched against existing entries without
// regard to case, with empty parts skipped. ".", "..", a "/" inside a part and a link leading out
// of the root each give a nil item.
void MusicDbRecordsTest::trackFolderItem_data() {
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("found"); // relative to the device root; empty: nil
  QTest::newRow("walks the parts") << ":iPod_Control:Music:F00:a.mp3"
                                   << "iPod_Control/Music/F00/a.mp3";
  QTest::newRow("ignores case") << ":IPOD_CONTROL:music:f00:A.MP3"
                                << "iPod_Control/Music/F00/a.mp3";
  QTest::newRow("empty parts skipped") << ":iPod_Control::Music:F00:a.mp3"
                                       << "iPod_Control/Music/F00/a.mp3";
  QTest::newRow("parent refused") << ":iPod_Control:..:..:secret"
                                  << "";
  QTest::newRow("current refused") << ":.:iPod_Control"
                                   << "";
  QTest::newRow("slash inside a part refused") << ":iPod_Control/../../secret"
                                               << "";
  QTest::newRow("link out of the device refused") << ":iPod_Control:Music:out:secret"
                                                  << "";
}

void MusicDbRecordsTest::trackFolderItem() {
  QFETCH(QString, path);
  QFETCH(QString, found);
  // The tree holds root/iPod_Control/Music/F00/a.mp3, a folder "outside" with a file "secret" in
  // _device->dir beyond the root, and a link "out" inside Music that points at that folder.
  const QString root = _device->root;
  QVERIFY(QDir().mkpath(root + "/iPod_Control/Music/F00"));
  // Opening for writing creates the empty file.
  QFile(root + "/iPod_Control/Music/F00/a.mp3").open(QIODevice::WriteOnly);
  QVERIFY(QDir().mkpath(_device->dir.path() + "/outside"));
  QFile(_device->dir.path() + "/outside/secret").open(QIODevice::WriteOnly);
  // Through this link the last row's path names a file that exists, so that row comes back nil
  // only because the target lies outside the root.
  QFile::link(_device->dir.path() + "/outside", root + "/iPod_Control/Music/out");
  Track track;
  ReadFrom(track, Mhit({.Id = 1}, {Text(2, path)}));
  const FolderItem item = track.FolderItem(FolderItem(root));
  // Found items are compared as paths relative to the root, and a nil item compares as an empty
  // string.
  QCOMPARE(item.IsNil() ? QString() : QDir(root).relativeFilePath(item.NativePath()), found);
  // Each FolderItem call also shows one "check track.FolderItem" message box.
  QCOMPARE(_device->app->MessageBoxes, QStringList{QStringLiteral("check track.FolderItem")});
}

void MusicDbRecordsTest::mediaTypes() {
  TrackList list;
  QList<QByteArray> tracks;
  const QList<std::int32_t> types{0, 1, 2, 3, 4, 6, 8, 10, 12, 32, 64};
  // Each track's id equals its media type, so the filtered id lists are lists of types. Filter 2
  // picks 2, 3, 6 and 10, the types with the bit of value 2 set; filter 4 picks 4, 6 and 12;
  // filter 0 picks every track.
  for (const std::int32_t type : types)
    tracks << TrackWithMediaType(type, type);
  ReadFrom(list, Mhlt(tracks));
  QCOMPARE(Ids(list.ReturnAllTracksForMusic()), (QList<std::int32_t>{0, 1, 3, 10, 32}));
  QCOMPARE(Ids(list.ReturnAllTracksByMediaType(GlobalEnums::MediaType{2})),
           (QList<std::int32_t>{2, 3, 6, 10}));
  QCOMPARE(Ids(list.ReturnAllTracksByMediaType(GlobalEnums::MediaType{0})), types);
  QCOMPARE(Ids(list.ReturnAllTracksByMediaType(GlobalEnums::MediaType{4})), (QList<std::int32_t>{4, 6, 12}));
  // The track of type 6 counts as a podcast; the one of type 2 does not.
  QVERIFY(list.FindById(6)->IsPodcast() && !list.FindById(2)->IsPodcast());
}

// Of two records with id 4, FindById returns the first one read. The record with the damaged
// identifier stays in the list as the third, with id 0, but no lookup reaches it, not even one for
// 0.
void MusicDbRecordsTest::findById() {
  TrackList list;
  QByteArray broken = Mhit({.Id = 0}, {});
  broken[0] = 'X'; // its header check fails: it keeps id 0 and is never bound
  ReadFrom(list,
           Mhlt({Mhit({.Id = 4}, {Text(1, "first")}), Mhit({.Id = 4}, {Text(1, "second")}), broken}, 4));
  QCOMPARE(list.ReturnAllTracks().size(), 3u);
  QCOMPARE(list.FindById(4)->Title(), QStringLiteral("first"));
  QVERIFY(!list.FindById(5));
  QCOMPARE(list.ReturnAllTracks()[2]->Id(), 0);
  QVERIFY(!list.FindById(0));
}

void MusicDbRecordsTest::emptyTrackListKeepsItsHeader() {
  TrackList list;
  // The list header is 92 bytes long and counts no track, so reading stops at 92 and leaves the
  // following mhit alone; 80 of the 92 header bytes are kept raw.
  QCOMPARE(ReadFrom(list, Mhlt({}, 0, 92) + Mhit({.Id = 1}, {})), 92);
  QVERIFY(list.ReturnAllTracks().empty());
  QCOMPARE(list.UnusedHeader().size(), 80);
  QCOMPARE(list.GetSectionSize(), 92);
}

// The playlist's items name tracks 5, 7, 5 and 9. Binding adds each track object once, so Tracks
// holds 5 and 7; the repeated item points at the same object as the first, and the item for 9,
// which is absent from the list, stays without a track.
void MusicDbRecordsTest::bindingTakesEachTrackOnce() {
  const QByteArray tracks = Mhlt({Mhit({.Id = 5}, {}), Mhit({.Id = 7}, {})});
  TrackList first;
  ReadFrom(first, tracks);
  const auto list = std::make_shared<PlaylistList>();
  ReadFrom(*list, Mhlp({Mhyp({}, {}, {Mhip(5), Mhip(7), Mhip(5), Mhip(9)})}));
  list->ResolveTracks(&first);
  const auto playlist = list->Playlists().at(0);
  QCOMPARE(Ids(playlist->Tracks()), (QList<std::int32_t>{5, 7}));
  QCOMPARE(playlist->TrackCount(), 2);
  QCOMPARE(playlist->Items().size(), 4u);
  QVERIFY(!playlist->Items()[3]->Track());
  QCOMPARE(playlist->Items()[2]->Track(), playlist->Tracks()[0]);
  list->ResolveTracks(&first); // binding again changes nothing
  QCOMPARE(Ids(playlist->Tracks()), (QList<std::int32_t>{5, 7}));
  TrackList other;
  ReadFrom(other, tracks);
  list->ResolveTracks(&other); // other track objects: the items name those, the list appends them
  QCOMPARE(playlist->Items()[0]->Track(), other.FindById(5));
  QCOMPARE(Ids(playlist->Tracks()), (QList<std::int32_t>{5, 7, 5, 7}));
  // Binding to no list clears each item's track.
  list->ResolveTracks(nullptr);
  QVERIFY(!playlist->Items()[0]->Track());
}

// A master playlist without a name is called "iPod" and any other one "Unnamed". Only a type-1
// text names a playlist, an empty one included, and of two names the first wins. A type-50 or
// type-51 object makes the playlist smart.
void MusicDbRecordsTest::playlistNames_data() {
  QTest::addColumn<QByteArray>("playlist");
  QTest::addColumn<QString>("name");
  QTest::addColumn<bool>("smart");
  QTest::newRow("master without a name") << Mhyp({.Master = true}, {}, {}) << "iPod" << false;
  QTest::newRow("other without a name") << Mhyp({}, {Text(2, "not a name")}, {}) << "Unnamed" << false;
  QTest::newRow("empty name stays empty") << Mhyp({.Master = true}, {Text(1, "")}, {}) << "" << false;
  QTest::newRow("smart: rules and a name")
      << Mhyp({}, {Text(1, "Best"), RawObject(51, QByteArray(8, 's'))}, {}) << "Best" << true;
  QTest::newRow("smart: preferences") << Mhyp({}, {RawObject(50, {}), Text(1, "Pref")}, {}) << "Pref" << true;
  QTest::newRow("first name wins") << Mhyp({}, {Text(1, "A"), Text(1, "B")}, {}) << "A" << false;
}

void MusicDbRecordsTest::playlistNames() {
  QFETCH(QByteArray, playlist);
  Playlist read;
  ReadFrom(read, playlist);
  QCOMPARE(read.Name(), Column<QString>("name"));
  QCOMPARE(read.IsSmartPlaylist(), Column<bool>("smart"));
  read.UpdateSummaryData();
  QCOMPARE(_device->app->MessageBoxes, QStringList{QStringLiteral("need to implement this")});
}

// The first playlist flagged master, id 2, is returned even though a later one, id 3, is flagged
// too; with no master at all the result is null. A podcast value of 1 marks a podcast playlist,
// while 2 does not.
void MusicDbRecordsTest::masterAndPodcastPlaylists() {
  PlaylistList two;
  ReadFrom(two, Mhlp({Mhyp({.Id = 1}, {}, {}), Mhyp({.Id = 2, .Master = true}, {}, {}),
                      Mhyp({.Id = 3, .Master = true}, {}, {})}));
  QCOMPARE(two.GetMasterPlaylist()->Id(), 2u);
  PlaylistList none;
  ReadFrom(none, Mhlp({Mhyp({.Id = 1, .Podcast = 1}, {}, {}), Mhyp({.Id = 2, .Podcast = 2}, {}, {})}));
  QVERIFY(!none.GetMasterPlaylist());
  QVERIFY(none.Playlists()[0]->IsPodcastPlaylist());
  QVERIFY(!none.Playlists()[1]->IsPodcastPlaylist());
}

// Header bytes past the fixed fields are kept raw: a 108-byte playlist header keeps 60 and a
// 76-byte item header keeps 40. New objects default to these header sizes and to one string
// object.
void MusicDbRecordsTest::playlistHeaderSizes() {
  Playlist playlist;
  const QByteArray item = Mhip(3, {Position(1)}, 76);
  const QByteArray record = Mhyp({}, {Text(1, "P")}, {item}, 108);
  QCOMPARE(ReadFrom(playlist, record), record.size());
  QCOMPARE(playlist.UnusedHeader().size(), 60);
  QCOMPARE(playlist.Items()[0]->UnusedHeader().size(), 40);
  QCOMPARE(playlist.Items()[0]->TrackId(), 3);
  QCOMPARE(playlist.GetSectionSize(), record.size());
  const Playlist made;
  QCOMPARE(made.RecordHeaderSize(), 108);
  QCOMPARE(made.StringObjectCount(), 1);
  QCOMPARE(PlaylistItem().RecordHeaderSize(), 76);
}

// Section types 1, 2 and 3 hold track lists, playlists and the second playlist form, and 4 holds
// albums. Every other type, 0 and negative ones included, gets an unknown body. The albums section
// of 1096 bytes is 96 header bytes plus 1000 body bytes, and a rawBytes of -1 marks a parsed list.
void MusicDbRecordsTest::sectionBodies_data() {
  QTest::addColumn<QByteArray>("section");
  QTest::addColumn<QString>("body");
  QTest::addColumn<int>("rawBytes");
  for (const int type : {5, 6, 8, 9, 10, 0, -3})
    QTest::addRow("type %d kept raw", type) << Mhsd(type, QByteArray(40, 'r')) << "unknown" << 40;
  QTest::newRow("albums 1096 with a header of 96") << Mhsd(4, QByteArray(1000, 'a')) << "albums" << 1000;
  QTest::newRow("type 9 without body") << Mhsd(9, {}) << "unknown" << 0;
  QTest::newRow("tracks") << Mhsd(1, Mhlt({Mhit({.Id = 1}, {})})) << "tracks" << -1;
  QTest::newRow("playlists") << Mhsd(2, Mhlp({Mhyp({}, {}, {})})) << "playlists" << -1;
  QTest::newRow("playlists, second form") << Mhsd(3, Mhlp({Mhyp({}, {}, {})})) << "playlists v2" << -1;
}

void MusicDbRecordsTest::sectionBodies() {
  QFETCH(QByteArray, section);
  QFETCH(QString, body);
  QFETCH(int, rawBytes);
  auto header = std::make_shared<ListContainerHeader>();
  // A second section follows, so the return value shows that the read stopped at the first
  // section's end; 80 of the 96 header bytes are kept raw.
  QCOMPARE(ReadFrom(*header, section + Mhsd(1, {})), section.size());
  QCOMPARE(header->UnusedHeader().size(), 80);
  const auto container = header->GetListContainer();
  const QString found = std::dynamic_pointer_cast<PlaylistListV2Container>(container) ? "playlists v2"
                        : std::dynamic_pointer_cast<PlaylistListContainer>(container) ? "playlists"
                        : std::dynamic_pointer_cast<TrackListContainer>(container)    ? "tracks"
                        : std::dynamic_pointer_cast<AlbumListContainer>(container)    ? "albums"
                        : std::dynamic_pointer_cast<UnknownListContainer>(container)  ? "unknown"
                                                                                      : "none";
  QCOMPARE(found, body);
  // Raw bodies report the section size as it was read, while parsed lists compute it again from
  // their contents.
  if (const auto raw = std::dynamic_pointer_cast<RawSectionBody>(container)) {
    QCOMPARE(raw->Bytes().size(), rawBytes);
    QCOMPARE(header->GetSectionSize(), header->SectionSize()); // as read
  } else {
    QCOMPARE(header->GetSectionSize(), section.size()); // 96 plus the list's own size
  }
}

void MusicDbRecordsTest::listSectionsEndWithTheirSize() {
  // A list whose counts reach past its section's total size ends with the
  // section; what lies after it is the next section's.
  const QByteArray first = Mhit({.Id = 1}, {});
  const QByteArray list = Mhlt({first, Mhit({.Id = 2}, {})});
  // The section is just large enough for its 96-byte header, the list's 92-byte header and the
  // first track record, so the second record lies outside it.
  const std::int32_t sectionSize = 96 + 92 + static_cast<std::int32_t>(first.size());
  auto header = std::make_shared<ListContainerHeader>();
  QString damage;
  QCOMPARE(ReadFrom(*header, Mhsd(1, list, 96, sectionSize), &damage), sectionSize);
  // The damage text names the expected and the found record counts and the offset where the
  // section's data ended.
  QCOMPARE(damage,
           QStringLiteral("mhlt: expected 2 mhit records, found 1 before the end of its data at offset %1")
               .arg(sectionSize));
  // Only the record within the section is kept.
  const auto tracks =
      std::dynamic_pointer_cast<TrackListContainer>(header->GetListContainer())->GetTrackList();
  QCOMPARE(tracks->ReturnAllTracks().size(), 1u);
}

// With one identifier byte changed, reading stops after 8 bytes, the type stays 0 and there is no
// body, so computing the size throws NilObjectException.
void MusicDbRecordsTest::sectionWithWrongIdentifier() {
  QByteArray bad = Mhsd(1, Mhlt({}));
  bad[2] = 'z';
  auto header = std::make_shared<ListContainerHeader>();
  QCOMPARE(ReadFrom(*header, bad), 8);
  QCOMPARE(header->Type(), 0);
  QVERIFY(!header->GetListContainer());
  QVERIFY_THROWS_EXCEPTION(NilObjectException, header->GetSectionSize());
  // The failed section stays, once, and ends the sections: what follows it is not read.
  iTunesDBRoot root;
  // The root is given the first 8 bytes of the bad section and then a valid playlist section.
  ReadFrom(root, Mhbd({bad.left(8), Mhsd(2, Mhlp({}))}));
  QCOMPARE(root.ChildSections().size(), 1u);
  for (const Type type : {Type::Tracks, Type::Playlists, Type::PlaylistsV2, Type::Albums})
    QVERIFY(!root.GetChildSection(type));
  QVERIFY(!root.GetPlaylistList());
}

// The 104-byte root header keeps 54 bytes raw. The version is taken from the record, and the id,
// Unk2 and hashing scheme from values Mhbd writes. A root without sections computes only its
// 104-byte header.
void MusicDbRecordsTest::rootHeader() {
  iTunesDBRoot root;
  const QByteArray database = Mhbd({Mhsd(4, QByteArray(10, 'a'))}, 0x19, 104);
  QCOMPARE(ReadFrom(root, database), database.size());
  QCOMPARE(root.VersionNumber(), 0x19);
  QCOMPARE(root.UnusedHeader().size(), 54);
  QCOMPARE(root.ListContainerCount(), 1);
  QCOMPARE(root.DatabaseId(), 0x0A0B0C0D0E0F1011u);
  QCOMPARE(root.Unk2(), QByteArray(16, '\x5A'));
  QCOMPARE(root.HashingScheme(), 1);
  QCOMPARE(root.ChildSections().size(), 1u);
  QCOMPARE(root.GetSectionSize(), database.size());
  iTunesDBRoot empty;
  ReadFrom(empty, Mhbd({}));
  QCOMPARE(empty.GetSectionSize(), 104);
}

// GetChildSection returns the first section of a type, so of the two track sections it returns
// index 0. GetPlaylistList takes the type-2 list (id 2) even when a type-3 list comes first, falls
// back to type 3 (id 3), and gives null when neither exists.
void MusicDbRecordsTest::childSectionsByType() {
  const QByteArray tracks = Mhsd(1, Mhlt({}));
  const QByteArray v2 = Mhsd(3, Mhlp({Mhyp({.Id = 3}, {}, {})}));
  const QByteArray v1 = Mhsd(2, Mhlp({Mhyp({.Id = 2}, {}, {})}));
  iTunesDBRoot root;
  ReadFrom(root, Mhbd({tracks, v2, v1, Mhsd(1, Mhlt({Mhit({.Id = 1}, {})}))}));
  QCOMPARE(root.GetChildSection(Type::PlaylistsV2), root.ChildSections()[1]);
  QCOMPARE(root.GetChildSection(Type::Tracks), root.ChildSections()[0]);
  QCOMPARE(root.GetPlaylistList()->Playlists()[0]->Id(), 2u);
  iTunesDBRoot onlyV2;
  ReadFrom(onlyV2, Mhbd({tracks, v2}));
  QCOMPARE(onlyV2.GetPlaylistList()->Playlists()[0]->Id(), 3u);
  iTunesDBRoot none;
  ReadFrom(none, Mhbd({tracks, Mhsd(4, {})}));
  QVERIFY(!none.GetPlaylistList());
  QVERIFY(!none.GetChildSection(Type::Playlists));
}

// A bad root identifier stops the read after 8 bytes, with no sections and version 0, and logs one
// entry naming "mhbd".
void MusicDbRecordsTest::wrongRootIdentifier() {
  QByteArray database = TypicalDatabase();
  database[3] = 'X';
  iTunesDBRoot root;
  QCOMPARE(ReadFrom(root, database), 8);
  QVERIFY(root.ChildSections().empty());
  QCOMPARE(root.VersionNumber(), 0);
  QVERIFY(!root.GetChildSection(Type::Tracks));
  QCOMPARE(_device->app->Logged.size(), 1);
  QCOMPARE(_device->app->Logged[0].Text, QStringLiteral("mhbd"));
}

// The compressed root consumes all of its compressed bytes and yields sections of the same sizes
// as the plain one. Yet it computes only its 104-byte header as its own size, while the plain root
// computes the whole database.
void MusicDbRecordsTest::compressedRootReadsTheSameSections() {
  const QByteArray plain = TypicalDatabase();
  const QByteArray compressed = Compressed(plain);
  iTunesDBRoot plainRoot;
  iTunesCDBRoot compressedRoot;
  ReadFrom(plainRoot, plain);
  QCOMPARE(ReadFrom(compressedRoot, compressed), compressed.size());
  QCOMPARE(compressedRoot.ChildSections().size(), plainRoot.ChildSections().size());
  for (std::size_t i = 0; i < plainRoot.ChildSections().size(); ++i)
    QCOMPARE(compressedRoot.ChildSections()[i]->GetSectionSize(),
             plainRoot.ChildSections()[i]->GetSectionSize());
  QCOMPARE(compressedRoot.GetPlaylistList()->Playlists().size(), 2u);
  QCOMPARE(compressedRoot.GetSectionSize(), 104);
  QCOMPARE(plainRoot.GetSectionSize(), plain.size());
  // Neither read logs anything.
  QVERIFY(_device->app->Logged.isEmpty());
}

QTEST_GUILESS_MAIN(MusicDbRecordsTest)
#include "MusicDbRecordsTest.moc"
