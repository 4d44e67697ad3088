// The library file read into its header, tracks and playlists, the links
// between them and the lookups over them.
#include "ElfData.h"
#include "FileMappingMBS.h"
#include "iTunesClass.h"
#include "iTunesPlaylist.h"
#include "iTunesPlaylistList.h"
#include "iTunesTrack.h"
#include "iTunesTrackList.h"

#include <AppServices.h>
#include <Exceptions.h>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Reads a sample library file from the source tree and checks how iTunesClass splits it into
// header, tracks and playlists, links playlist items to tracks and reports a failing section. As
// these tests use them, the three constructor flags choose whether the header, the tracks and the
// playlists are read. Playlist items become track objects only when both lists are read and no
// section failed. The tests also cover lookups by index, id and persistent id, how altered files
// shrink what is read, and how a track's location turns into a file and a memory mapping.
QByteArray Fixture() {
  QFile f(qEnvironmentVariable("SNAPWICK_SOURCE_DIR") +
          QStringLiteral("/tests/itunes/data/iTunes Library.xml"));
  // The path comes from SNAPWICK_SOURCE_DIR; without the file no test here can run, so the process
  // stops.
  if (!f.open(QIODevice::ReadOnly)) qFatal("fixture missing");
  return f.readAll();
}

QStringList Names(const QList<std::shared_ptr<iTunesTrack>>& tracks) {
  QStringList names;
  for (const auto& t : tracks)
    names << t->Name;
  return names;
}

QStringList Names(const QList<std::shared_ptr<iTunesPlaylist>>& playlists) {
  QStringList names;
  for (const auto& p : playlists)
    names << p->Name;
  return names;
}

QList<int> Ids(const QList<iTunesPlaylistTrack>& items) {
  QList<int> ids;
  for (const auto& i : items)
    ids << i.TrackID;
  return ids;
}

} // namespace

class LibraryTest : public QObject {
  Q_OBJECT
private slots:
  void header();
  void tracks();
  void playlists();
  void links();
  void lookups();
  void variants_data();
  void variants();
  void failingSections_data();
  void failingSections();
  void playlistErrorPosition();
  void sectionEdges();
  void trackFiles();
  void musicFolder();
};

void LibraryTest::header() {
  // With only the header read, its numbers and texts are filled while both lists stay empty.
  const iTunesClass library(ElfData(Fixture()), true, false, false);
  QCOMPARE(library.lasterrorcode, QString());
  QCOMPARE(library.MajorVersion, 1);
  QCOMPARE(library.MinorVersion, 1);
  QCOMPARE(library.ApplicationVersion, QStringLiteral("10.2.1"));
  // Header texts keep their references as written.
  QCOMPARE(library.MusicFolderText,
           QStringLiteral("file://localhost/Users/quill/Music/iTunes/Rock%20&#38;%20Roll/"));
  QCOMPARE(library.LibraryPersistentID, QStringLiteral("5D3C4E1A2B3C4D5E"));
  QVERIFY(library.Tracks().isEmpty());
  QVERIFY(library.Playlists().isEmpty());

  // Tracks are found and read even when the header is not parsed, which leaves the header fields
  // at their empty and zero defaults.
  const iTunesClass unparsed(ElfData(Fixture()), false, true, false);
  QCOMPARE(unparsed.ApplicationVersion, QString());
  QCOMPARE(unparsed.MajorVersion, 0);
  QCOMPARE(unparsed.Tracks().size(), 3);
}

void LibraryTest::tracks() {
  const iTunesClass library(ElfData(Fixture()), true, true, false);
  QCOMPARE(Names(library.Tracks()), (QStringList{"Salt & Pepper", "Café Noir", "Long Road"}));
  const auto& first = *library.GetTrackByIndex(0);
  QCOMPARE(first.TrackID, 101);
  QCOMPARE(first.PersistentID, QStringLiteral("A1B2C3D4E5F60101"));
  QCOMPARE(first.Artist, QStringLiteral("The Fenwold Four"));
  QCOMPARE(first.Album, QStringLiteral("Condiments"));
  QCOMPARE(first.Genre, QStringLiteral("Pop"));
  QCOMPARE(first.Kind, QStringLiteral("MPEG audio file"));
  QCOMPARE(first.Size, 4194304);
  QCOMPARE(first.TotalTime, 215000);
  QCOMPARE(first.Rating, 80);
  QCOMPARE(first.BitRate, 192);
  QCOMPARE(first.Location, QStringLiteral("file://localhost/Users/quill/Music/iTunes/Salt%20&%20Pepper.mp3"));
  // These keys are in the file but deliberately not read.
  QCOMPARE(first.Year, QString());
  QCOMPARE(first.Composer, QString());
  QCOMPARE(first.PlayCount, QString());
  QCOMPARE(first.TrackCount, QString());
  const auto& second = *library.GetTrackByIndex(1);
  QCOMPARE(second.Album, QStringLiteral("<Live>"));
  QCOMPARE(second.Genre, QString());
  QCOMPARE(second.Rating, 0);
  // Valid indexes run from 0 to size minus 1; anything outside throws instead of returning null.
  QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, library.GetTrackByIndex(3));
  QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, library.GetTrackByIndex(-1));
}

void LibraryTest::playlists() {
  const iTunesClass library(ElfData(Fixture()), true, false, true);
  // "Orphan" has no persistent id and is dropped.
  QCOMPARE(Names(library.Playlists()),
           (QStringList{"Library", "Music", "Podcasts", "Mixes", "Rock &#38; Roll"}));
  // A missing id returns null instead of throwing, unlike the index lookup.
  QCOMPARE(library.GetPlaylistsByID(206), nullptr);
  const auto& master = *library.GetPlaylistsByID(201);
  QVERIFY(master.Master);
  QVERIFY(!master.AllItems);
  // A playlist without a distinguished kind reports -1 and type None.
  QCOMPARE(master.DistinguishedKind, -1);
  QCOMPARE(master.Type, iTunesPlaylist::Type::None);
  QCOMPARE(Ids(master.PlaylistTracks), (QList<int>{101, 102, 103}));

  struct Expected {
    int id;
    enum iTunesPlaylist::Type type;
    int kind;
    bool smart;
  };
  // The rows pair distinguished kind 4 with Music and kind 10 with Podcasts; the folder and the
  // smart playlist carry no kind.
  for (const Expected& e : {Expected{202, iTunesPlaylist::Type::Music, 4, false},
                            Expected{203, iTunesPlaylist::Type::Podcasts, 10, false},
                            Expected{204, iTunesPlaylist::Type::Folder, -1, false},
                            Expected{205, iTunesPlaylist::Type::None, -1, true}}) {
    const auto p = library.GetPlaylistsByID(e.id);
    QVERIFY(p);
    QCOMPARE(p->Type, e.type);
    QCOMPARE(p->DistinguishedKind, e.kind);
    QCOMPARE(p->Smart, e.smart);
    QVERIFY(!p->Master);
  }
  const auto rock = library.GetPlaylistsByID(205);
  QCOMPARE(rock->ParentPersistentID, QStringLiteral("B0B0B0B0B0B00204"));
  // Items keep their file order and their repeats, so track 103 appears twice.
  QCOMPARE(Ids(rock->PlaylistTracks), (QList<int>{103, 101, 103}));
  // Without tracks nothing is linked.
  QVERIFY(rock->Tracks.isEmpty());
}

void LibraryTest::links() {
  // Linking resolves each item id in order, repeats included, and gives the track one weak back
  // reference per occurrence, so "Long Road" lists the Rock playlist twice.
  const iTunesClass library(ElfData(Fixture()), true, true, true);
  QCOMPARE(library.lasterrorcode, QString());
  const auto rock = library.GetPlaylistsByID(205);
  QCOMPARE(Names(rock->Tracks), (QStringList{"Long Road", "Salt & Pepper", "Long Road"}));
  const auto longRoad = library.GetTrackByID(103);
  QStringList playlistNames;
  for (const auto& weak : longRoad->Playlists)
    playlistNames << weak.lock()->Name;
  QCOMPARE(playlistNames, (QStringList{"Library", "Podcasts", "Rock &#38; Roll", "Rock &#38; Roll"}));
  QCOMPARE(library.GetTrackByID(102)->Playlists.size(), 2);
}

void LibraryTest::lookups() {
  const iTunesClass library(ElfData(Fixture()), true, true, true);
  QCOMPARE(library.GetTrackByPersistentId(QStringLiteral("A1B2C3D4E5F60102"))->TrackID, 102);
  QCOMPARE(library.GetTrackByPersistentId(QStringLiteral("nope")), nullptr);
  QCOMPARE(library.GetTrackByID(999), nullptr);

  // Track entries here are separated by the closing dict text between them. A repeated Track ID
  // keeps both tracks, and the id lookup returns the later one.
  iTunesTrackList list;
  QVERIFY(!list.Parse(
      ElfData(QByteArray("<key>Track ID</key><integer>7</integer>\n\t\t</dict>\n\t"
                         "<key>Track ID</key><integer>7</integer><key>Name</key><string>Later</string>"))));
  QCOMPARE(list.Tracks.size(), 2);
  QCOMPARE(list.GetTrackById(7)->Name, QStringLiteral("Later"));

  // Playlists sharing a Playlist ID are likewise both kept, and the lookup by id finds the later
  // one.
  iTunesPlaylistList playlists;
  QVERIFY(!playlists.Parse(ElfData(
      QByteArray("<key>Name</key><string>A</string><key>Playlist ID</key><integer>5</integer><key>Playlist "
                 "Persistent ID</key><string>P1</string>"
                 "<key>Name</key><string>B</string><key>Playlist ID</key><integer>5</integer><key>Playlist "
                 "Persistent ID</key><string>P2</string>"))));
  QCOMPARE(Names(playlists.Playlists), (QStringList{"A", "B"}));
  QCOMPARE(playlists.GetPlaylist(5)->Name, QStringLiteral("B"));
}

void LibraryTest::variants_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QString>("version");
  QTest::addColumn<int>("tracks");
  QTest::addColumn<int>("playlists");
  const QByteArray base = Fixture();
  // With CRLF line ends neither section is found, though the header still reads. Without
  // "</plist>" the tracks are read but the playlists are skipped, and without the tracks marker
  // neither list is read. None of these cases sets an error.
  QTest::newRow("as written") << base << "10.2.1" << 3 << 5;
  QByteArray crlf = base;
  crlf.replace("\n", "\r\n");
  QTest::newRow("CRLF line ends") << crlf << "10.2.1" << 0 << 0;
  QByteArray noPlaylists = base;
  noPlaylists.replace("<key>Playlists</key>", "<key>Lists</key>");
  QTest::newRow("no playlists marker") << noPlaylists << "10.2.1" << 0 << 0;
  QByteArray noEnd = base;
  noEnd.replace("</plist>", "");
  QTest::newRow("no end marker") << noEnd << "10.2.1" << 3 << 0;
  QByteArray noTracks = base;
  noTracks.replace("<key>Tracks</key>", "<key>Songs</key>");
  QTest::newRow("no tracks marker") << noTracks << "10.2.1" << 0 << 0;
  QTest::newRow("no dict at all") << QByteArray(
                                         "<plist><key>Application Version</key><string>9</string></plist>")
                                  << "" << 0 << 0;
  QTest::newRow("empty file") << QByteArray() << "" << 0 << 0;
  QByteArray newer = base;
  newer.replace("<string>10.2.1</string>", "<string>10.3</string>");
  QTest::newRow("newer iTunes") << newer << "10.3" << 3 << 5;
  QByteArray emptyVersion = base;
  emptyVersion.replace("<string>10.2.1</string>", "<string></string>");
  QTest::newRow("empty version") << emptyVersion << "" << 3 << 5;
}

void LibraryTest::variants() {
  QFETCH(QByteArray, file);
  QFETCH(QString, version);
  QFETCH(int, tracks);
  QFETCH(int, playlists);
  const iTunesClass library(ElfData(file), true, true, true);
  QCOMPARE(library.lasterrorcode, QString());
  QCOMPARE(library.ApplicationVersion, version);
  QCOMPARE(library.Tracks().size(), tracks);
  QCOMPARE(library.Playlists().size(), playlists);
}

// Each row cuts one key off after its name, so the key scan fails in a known section. The counts
// show how far reading got: a header failure stops before any track, a failure in the second track
// keeps one track, and a failure in the fourth playlist keeps three playlists.
void LibraryTest::failingSections_data() {
  QTest::addColumn<QByteArray>("from");
  QTest::addColumn<QByteArray>("to");
  QTest::addColumn<QString>("error");
  QTest::addColumn<int>("tracks");
  QTest::addColumn<int>("playlists");
  QTest::newRow("header") << QByteArray("<key>Library Persistent ID</key><string>5D3C4E1A2B3C4D5E</string>")
                          << QByteArray("<key>Library Persistent ID") << "Header Parse Error" << 0 << 0;
  QTest::newRow("second track")
      << QByteArray("<key>Location</key><string>file:///home/quill/Music/Caf%C3%A9%20Noir.m4a</string>")
      << QByteArray("<key>Location") << "Tracks Parse Error" << 1 << 0;
  QTest::newRow("fourth playlist")
      << QByteArray("<key>All Items</key><true/>\n\t\t</dict>\n\t\t<dict>\n\t\t\t<key>Name</key><string>Rock")
      << QByteArray("<key>All Items\n\t\t</dict>\n\t\t<dict>\n\t\t\t<key>Name</key><string>Rock")
      << "Playlist Parse Error" << 3 << 3;
}

void LibraryTest::failingSections() {
  QFETCH(QByteArray, from);
  QFETCH(QByteArray, to);
  QFETCH(QString, error);
  QFETCH(int, tracks);
  QFETCH(int, playlists);
  QByteArray file = Fixture();
  QVERIFY(file.contains(from));
  file.replace(from, to);
  const iTunesClass library(ElfData(file), true, true, true);
  // The failure is reported through lasterrorcode, which names the section, instead of being
  // thrown.
  QCOMPARE(library.lasterrorcode, error);
  // The values read before the failure stay.
  QCOMPARE(library.ApplicationVersion, QStringLiteral("10.2.1"));
  QCOMPARE(library.Tracks().size(), tracks);
  QCOMPARE(library.Playlists().size(), playlists);
  // A failed read skips linking, so no playlist holds track objects.
  for (const auto& p : library.Playlists())
    QVERIFY(p->Tracks.isEmpty());
}

void LibraryTest::playlistErrorPosition() {
  // The position counts in the entry with its name key put back in front (23 bytes).
  iTunesPlaylistList list;
  const auto error = list.Parse(ElfData(QByteArray(
      "<dict>\n<key>Name</key><string>A</string><key>Playlist Persistent ID</key><string>P</string>\n"
      "<key>Name</key><string>B</string><key>Master")));
  QVERIFY(error);
  QCOMPARE(error->Message, QStringLiteral("Missing </key>"));
  // 23 is "<key>Name</key><string>", 10 is "B</string>", 5 is "<key>", and 1 steps onto the first
  // byte of the unclosed key's text.
  QCOMPARE(error->Position, 23 + 10 + 5 + 1);
  QCOMPARE(Names(list.Playlists), QStringList{"A"});

  iTunesTrackList tracks;
  const auto trackError =
      tracks.Parse(ElfData(QByteArray("<key>Name</key><string>A</string>\n\t\t</dict>\n\t<key>Size")));
  QVERIFY(trackError);
  // The position counts within the second entry, not the whole buffer: the five bytes of "<key>"
  // plus one.
  QCOMPARE(trackError->Position, 6);
  QCOMPARE(Names(tracks.Tracks), QStringList{"A"});
}

void LibraryTest::sectionEdges() {
  // A piece without keys is still a track; an empty section has none.
  iTunesTrackList tracks;
  QVERIFY(!tracks.Parse(ElfData(QByteArray("junk"))));
  QCOMPARE(tracks.Tracks.size(), 1);
  QCOMPARE(tracks.Tracks.first()->TrackID, 0);
  // A keyless track has id 0 and an empty persistent id, so a lookup of the empty string finds it.
  QCOMPARE(tracks.GetTrackByPersistentId(QString())->TrackID, 0);
  iTunesTrackList none;
  QVERIFY(!none.Parse(ElfData()));
  QVERIFY(none.Tracks.isEmpty());

  // Linking skips an item whose track the library does not have.
  QByteArray file = Fixture();
  // The deeper indentation picks an item inside a playlist, so track 102 stays in the library
  // while the master playlist now refers to an id that has no track.
  file.replace("<key>Track ID</key><integer>102</integer>\n\t\t\t\t</dict>",
               "<key>Track ID</key><integer>999</integer>\n\t\t\t\t</dict>");
  const iTunesClass library(ElfData(file), true, true, true);
  QCOMPARE(Names(library.GetPlaylistsByID(201)->Tracks), (QStringList{"Salt & Pepper", "Long Road"}));
}

void LibraryTest::trackFiles() {
  QTemporaryDir dir;
  QFile song(dir.filePath(QStringLiteral("a b.mp3")));
  QVERIFY(song.open(QIODevice::WriteOnly));
  song.write("ID3data");
  song.close();

  iTunesTrack track;
  // The encoded path writes the space in "a b.mp3" as %20, so FolderItem has to decode it to reach
  // the native path.
  track.Location =
      QStringLiteral("file://localhost") + QUrl::fromLocalFile(song.fileName()).path(QUrl::FullyEncoded);
  QCOMPARE(track.FolderItem().NativePath(), song.fileName());
  QCOMPARE(track.FolderItemElfData().Bytes(), QByteArray("ID3data"));
  // Closing a mapping before any was opened throws.
  QVERIFY_THROWS_EXCEPTION(NilObjectException, track.CloseFileMappingMBS());
  auto* mapping = track.FileMappingMBS();
  QVERIFY(mapping);
  QCOMPARE(QByteArray(reinterpret_cast<const char*>(mapping->Data()), 7), QByteArray("ID3data"));
  // A second call returns the same mapping instead of opening another.
  QCOMPARE(track.FileMappingMBS(), mapping);
  track.CloseFileMappingMBS();

  iTunesTrack noFile;
  // A location that is not a file URL gives a nil folder item; reading its data throws, while the
  // mapping call returns null.
  noFile.Location = QStringLiteral("http://example.invalid/x.mp3");
  QVERIFY(noFile.FolderItem().IsNil());
  QVERIFY_THROWS_EXCEPTION(NilObjectException, noFile.FolderItemElfData());
  QCOMPARE(noFile.FileMappingMBS(), nullptr);
}

void LibraryTest::musicFolder() {
  QTemporaryDir dir;
  // SetApp installs a global application object that MusicFolder consults. It is reset to nullptr
  // at the end so that no later test sees an object that has gone out of scope.
  StandInApp app{FolderItem(dir.path())};
  SetApp(&app);
  const iTunesClass library(ElfData(Fixture()), true, false, false);
  QVERIFY(library.MusicFolder().IsNil());
  // The second call shows the message box again, so the result is not cached.
  QVERIFY(library.MusicFolder().IsNil());
  QCOMPARE(app.MessageBoxes,
           (QStringList{"check on Mac iTunesClass.MusicFolder", "check on Mac iTunesClass.MusicFolder"}));
  SetApp(nullptr);
}

QTEST_GUILESS_MAIN(LibraryTest)
#include "tst_library.moc"
