// The music database of a device: which file is read, the device object's
// music switch, what a device without a readable database gives, the local
// copy, and the dump tool.
#include "DumpRun.h"
#include "TestDevice.h"

#include <Exceptions.h>
#include <ImageAlbumList.h>
#include <MusicDatabase.h>
#include <MusicDbFixture.h>
#include <Playlist.h>
#include <PlaylistList.h>
#include <QProcess>
#include <QTest>
#include <Track.h>
#include <TrackList.h>
#include <iTunesCDBRoot.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace MusicDbFixture;

namespace {

// Returns the track ids in list order.
QList<std::int32_t> Ids(const std::vector<std::shared_ptr<Track>>& tracks) {
  QList<std::int32_t> ids;
  for (const auto& track : tracks)
    ids << track->Id();
  return ids;
}

// Overwrites the fourth byte of a copy, so the root identifier reads "mhbX" instead of "mhbd".
QByteArray Broken(QByteArray database) {
  database[3] = 'X';
  return database;
}

} // namespace

class MusicDbDeviceTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;

  // The device object of the test volume, refreshed once more with the music switch on.
  std::shared_ptr<iPod> LoadWithMusic() {
    // Load reads the volume with the music switch off. Setting the switch and refreshing reads it
    // again, this time with music.
    const auto device = _device->Load();
    device->ParseMusicDB = true;
    device->Refresh();
    return device;
  }

private slots:
  // Each test gets a fresh volume holding a typical photo database, which supplies the three
  // albums checked below.
  void init() {
    _device = std::make_unique<TestDevice>();
    QVERIFY(PhotoDbFixture::WriteDeviceTree(_device->root, PhotoDbFixture::TypicalDatabase()));
  }
  void cleanup() { _device.reset(); }

  void switchIsOffByDefault();
  void musicIsReadBeforeThePhotos();
  void fileChoice_data();
  void fileChoice();
  void withoutReadableMusic_data();
  void withoutReadableMusic();
  void treeWithoutLists_data();
  void treeWithoutLists();
  void volumeGoneBeforeTheRead();
  void refreshForgetsTheLastMusic();
  void dumpPrintsTheExactKeys();
  void dumpTellsDamage();
  void dumpReadsThePlainBesideAHollowCompressed_data();
  void dumpReadsThePlainBesideAHollowCompressed();
  void dumpFailsWithoutDatabase_data();
  void dumpFailsWithoutDatabase();
};

// With the switch off, the music file is present but never read. Every music accessor throws
// NilObjectException, while the photos still load.
void MusicDbDeviceTest::switchIsOffByDefault() {
  QVERIFY(WriteMusicFiles(_device->root, {{"iTunesDB", TypicalDatabase()}}));
  const auto device = _device->Load();
  QVERIFY(!device->ParseMusicDB);
  QVERIFY(!device->iTunesDB());
  QVERIFY_THROWS_EXCEPTION(NilObjectException, device->Tracks());
  QVERIFY_THROWS_EXCEPTION(NilObjectException, device->Playlists());
  QVERIFY_THROWS_EXCEPTION(NilObjectException, device->DatabaseVersion());
  QCOMPARE(device->Photos()->Albums().size(), 3u);
}

// With the switch on, music and photos are both read. The version reads 0x30, and the second
// playlist holds 7 and 5.
void MusicDbDeviceTest::musicIsReadBeforeThePhotos() {
  QVERIFY(WriteMusicFiles(_device->root, {{"iTunesDB", TypicalDatabase()}}));
  const auto device = LoadWithMusic();
  QCOMPARE(device->DatabaseVersion(), 0x30);
  QCOMPARE(Ids(device->Tracks()->ReturnAllTracks()), (QList<std::int32_t>{5, 7, 9}));
  QCOMPARE(device->Tracks(), device->iTunesDB()->TracksList);
  const auto& playlists = device->Playlists()->Playlists();
  QCOMPARE(playlists.size(), 2u);
  QCOMPARE(playlists[0]->Name(), QStringLiteral("Library"));
  QCOMPARE(Ids(playlists[1]->Tracks()), (QList<std::int32_t>{7, 5}));
  QCOMPARE(device->Photos()->Albums().size(), 3u);
  // The local copies of the database are removed after reading, and nothing goes to the app's log.
  QVERIFY(_device->DevicesFolder().isEmpty()); // the local copies are gone
  QVERIFY(_device->app->Logged.isEmpty());
}

void MusicDbDeviceTest::fileChoice_data() {
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QString>("chosen");
  QTest::newRow("compressed over plain") << QStringList{"iTunesCDB", "iTunesDB"} << "iTunesCDB";
  QTest::newRow("only plain") << QStringList{"iTunesDB"} << "iTunesDB";
  QTest::newRow("only compressed") << QStringList{"iTunesCDB"} << "iTunesCDB";
}

// The compressed file is preferred whenever both files are present.
void MusicDbDeviceTest::fileChoice() {
  QFETCH(QStringList, files);
  QFETCH(QString, chosen);
  QMap<QString, QByteArray> written;
  // The file not chosen holds a broken database: reading it would show.
  for (const QString& name : files)
    written[name] = name == chosen ? (name == "iTunesCDB" ? Compressed(TypicalDatabase()) : TypicalDatabase())
                                   : Broken(TypicalDatabase());
  QVERIFY(WriteMusicFiles(_device->root, written));
  const auto music = LoadWithMusic()->iTunesDB();
  // The path is given in the device's colon-separated form.
  QCOMPARE(music->DatabaseFilePath(), QStringLiteral("IPOD:ipod_control:iTunes:") + chosen);
  // Choosing the compressed file gives a root of type iTunesCDBRoot, and the plain file gives some
  // other root type.
  QCOMPARE(std::dynamic_pointer_cast<iTunesCDBRoot>(music->DatabaseRoot) != nullptr, chosen == "iTunesCDB");
  QCOMPARE(music->TracksList->ReturnAllTracks().size(), 3u);
}

void MusicDbDeviceTest::withoutReadableMusic_data() {
  QTest::addColumn<QString>("kind");
  QTest::newRow("no database") << "none";
  QTest::newRow("empty file") << "empty";
  QTest::newRow("named pipe") << "pipe";
  QTest::newRow("sparse file past the limit") << "huge";
}

// Four ways to lack a readable database: none, an empty file, a pipe, and a file over the size
// limit. Each gives empty lists, no version, intact photos, no local copy and no entry in the
// app's log.
void MusicDbDeviceTest::withoutReadableMusic() {
  QFETCH(QString, kind);
  QVERIFY(WriteMusicFiles(_device->root, {}));
  const QString file = _device->root + "/iPod_Control/iTunes/iTunesDB";
  if (kind == "empty") QVERIFY(WriteMusicFiles(_device->root, {{"iTunesDB", {}}}));
  // A named pipe is reported as not a regular file instead of being read.
  if (kind == "pipe") QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
  if (kind == "huge") {
    QFile sparse(file);
    // Resizing to one byte past kMaxDatabaseBytes makes the file too large without writing its
    // contents.
    QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(iTunesDBRoot::kMaxDatabaseBytes + 1));
  }
  // The pipe and the oversized file raise a warning. A missing or empty file raises only an info
  // message mentioning the music database.
  QTest::ignoreMessage(
      kind == "huge" || kind == "pipe" ? QtWarningMsg : QtInfoMsg,
      QRegularExpression(kind == "pipe" ? "is a named pipe, not a regular file" : "music database"));
  const auto device = LoadWithMusic();
  QVERIFY(device->Tracks()->ReturnAllTracks().empty());
  QVERIFY(device->Playlists()->Playlists().empty());
  QVERIFY_THROWS_EXCEPTION(NilObjectException, device->DatabaseVersion());
  QCOMPARE(device->Photos()->Albums().size(), 3u);
  QVERIFY(_device->DevicesFolder().isEmpty()); // nothing was copied
  QVERIFY(_device->app->Logged.isEmpty());
}

void MusicDbDeviceTest::treeWithoutLists_data() {
  QTest::addColumn<QByteArray>("database");
  QTest::addColumn<QList<std::int32_t>>("tracks");
  QTest::addColumn<int>("playlists");
  QTest::addColumn<QString>("reported");
  QTest::addColumn<QString>("damage"); // the first finding, told in the program log
  // A track section holding track 3, and a type-2 playlist section whose master playlist lists
  // track 3.
  const QByteArray trackSection = Mhsd(1, Mhlt({Mhit({.Id = 3}, {})}));
  const QByteArray playlistSection = Mhsd(2, Mhlp({Mhyp({.Master = true}, {}, {Mhip(3)})}));
  // With the wrong root identifier, nothing is read and the failure is logged under its check's
  // name. Without a track section, the playlist still loads but finds no tracks. A type-3 section
  // alone is read as playlists without damage, and its item 0 matches no track, so one track
  // remains.
  QTest::newRow("wrong root identifier")
      << Broken(TypicalDatabase()) << QList<std::int32_t>{} << 0 << "ValidateHeaderIdentifierFail"
      << R"(mhbd at offset 0: expected the identifier "mhbd", found "mhbX")";
  QTest::newRow("no track section") << Mhbd({playlistSection}) << QList<std::int32_t>{} << 1 << ""
                                    << "mhbd: expected a track section (mhsd of type 1), found none";
  QTest::newRow("no playlist section")
      << Mhbd({trackSection}) << QList<std::int32_t>{3} << 0 << ""
      << "mhbd: expected a playlist section (mhsd of type 2 or 3), found none";
  QTest::newRow("playlists only in the second form")
      << Mhbd({trackSection, Mhsd(3, Mhlp({Mhyp({}, {}, {Mhip(0), Mhip(3)})}))}) << QList<std::int32_t>{3}
      << 1 << ""
      << "";
}

void MusicDbDeviceTest::treeWithoutLists() {
  QFETCH(QByteArray, database);
  QFETCH(QList<std::int32_t>, tracks);
  QFETCH(int, playlists);
  QFETCH(QString, reported);
  QFETCH(QString, damage);
  QVERIFY(WriteMusicFiles(_device->root, {{"iTunesDB", database}}));
  // A warning is expected only for rows that name damage.
  if (!damage.isEmpty())
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("is damaged: " + QRegularExpression::escape(damage)));
  const auto device = LoadWithMusic();
  QCOMPARE(Ids(device->Tracks()->ReturnAllTracks()), tracks);
  QCOMPARE(static_cast<int>(device->Playlists()->Playlists().size()), playlists);
  if (playlists) QCOMPARE(device->Playlists()->Playlists()[0]->TrackCount(), tracks.size());
  QCOMPARE(device->iTunesDB()->Damage().First(), damage);
  QCOMPARE(device->Photos()->Albums().size(), 3u); // a damaged music database never costs the photos
  // Only the wrong-identifier row reaches the app's log, and its subject names the failed check.
  QCOMPARE(_device->app->Logged.isEmpty(), reported.isEmpty());
  if (!reported.isEmpty()) QCOMPARE(_device->app->Logged[0].Subject, reported);
}

// The volume is unregistered between Load and Parse. Parse then finds no database, says so as
// info, and leaves no tracks and a null root.
void MusicDbDeviceTest::volumeGoneBeforeTheRead() {
  QVERIFY(WriteMusicFiles(_device->root, {{"iTunesDB", TypicalDatabase()}}));
  const auto device = _device->Load();
  MusicDatabase music(device);
  Volumes::Unregister(_device->root);
  QTest::ignoreMessage(QtInfoMsg, QRegularExpression("no music database at"));
  music.Parse();
  QVERIFY(music.TracksList->ReturnAllTracks().empty());
  QVERIFY(!music.DatabaseRoot);
}

// Each refresh with the switch on builds a new music object. Turning the switch off and refreshing
// drops it.
void MusicDbDeviceTest::refreshForgetsTheLastMusic() {
  QVERIFY(WriteMusicFiles(_device->root, {{"iTunesDB", TypicalDatabase()}}));
  const auto device = LoadWithMusic();
  const auto first = device->iTunesDB();
  device->Refresh();
  QVERIFY(device->iTunesDB() && device->iTunesDB() != first);
  device->ParseMusicDB = false;
  device->Refresh();
  QVERIFY(!device->iTunesDB());
}

// The keys of track 5 and of the playlists are compared exactly, order included. Mix's items 7, 5,
// 7 and 11 give track ids 7 and 5, with the repeat and the unmatched id left out.
void MusicDbDeviceTest::dumpPrintsTheExactKeys() {
  QVERIFY(WriteMusicFiles(_device->root, {{"iTunesDB", TypicalDatabase()}}));
  const DumpRun run = Dump({_device->root});
  QVERIFY2(run.Status == 0, run.Err.constData());
  const QByteArray track5 =
      R"({"id":5,"title":"One","artist":"Band","album":"First","album_artist":"","genre":"Unknown Genre",)"
      R"("composer":"","file_path":"Music:F00:one.mp3","media_type":1,"is_podcast":false,"rating":60,)"
      R"("star_rating":3,"size":4000,"length_ms":215000,"track_number":0,"disc_number":0,"year":2009,)"
      R"("play_count":0,"bitrate":0,"sample_rate":0,"date_added":3345148800,"date_modified":0,"date_played":0,)"
      R"("artwork_id":0})";
  const QByteArray playlists =
      R"("playlists":[{"name":"Library","id":1,"master":true,"podcast":false,"smart":false,)"
      R"("item_track_ids":[5,7,9],"track_ids":[5,7,9]},{"name":"Mix","id":2,"master":false,"podcast":false,)"
      R"("smart":false,"item_track_ids":[7,5,7,11],"track_ids":[7,5]}]})";
  QVERIFY2(run.Out.startsWith(R"({"file":"iTunesDB","version":48,"tracks":[)" + track5 + ","),
           run.Out.constData());
  QVERIFY2(run.Out.endsWith(playlists + "\n"), run.Out.constData());
  QVERIFY(run.Out.contains(R"("title":"Three","artist":"Unknown Artist","album":"Unknown Album")"));
  QVERIFY(run.Out.contains(R"("media_type":4,"is_podcast":true)"));
}

void MusicDbDeviceTest::dumpTellsDamage() {
  // Cutting the last 30 bytes damages the database. The dump still prints what it read, and it
  // reports the damage on stderr.
  QVERIFY(WriteMusicFiles(_device->root, {{"iTunesDB", TypicalDatabase().chopped(30)}}));
  const DumpRun run = Dump({_device->root});
  QCOMPARE(run.Status, 2); // what could be read is printed
  QVERIFY(run.Out.contains(R"("title":"One")"));
  QVERIFY2(run.Err.contains("the music database is damaged: "), run.Err.constData());
}

// An "iTunesCDB" that cannot hold a database hides no good "iTunesDB": the
// dump prints that one and says why, naming both files.
void MusicDbDeviceTest::dumpReadsThePlainBesideAHollowCompressed_data() {
  QTest::addColumn<QByteArray>("compressed");
  QTest::addColumn<QByteArray>("why");
  // The rows are an empty compressed file and one a byte short of the 50 bytes the message names.
  QTest::newRow("empty") << QByteArray() << QByteArray("iTunesCDB\" is empty.");
  QTest::newRow("too short for a header") << Compressed(TypicalDatabase()).left(49)
                                          << QByteArray("iTunesCDB\" holds 49 bytes, fewer than the 50");
}

void MusicDbDeviceTest::dumpReadsThePlainBesideAHollowCompressed() {
  QFETCH(QByteArray, compressed);
  QFETCH(QByteArray, why);
  QVERIFY(WriteMusicFiles(_device->root, {{"iTunesCDB", compressed}, {"iTunesDB", TypicalDatabase()}}));
  const DumpRun run = Dump({_device->root});
  QVERIFY2(run.Status == 0, run.Err.constData());
  QVERIFY2(run.Out.startsWith(R"({"file":"iTunesDB",)"), run.Out.constData());
  QVERIFY(run.Out.contains(R"("title":"One")"));
  // Both files are named by their paths on the computer.
  const QByteArray folder = QFile::encodeName(_device->root + "/ipod_control/iTunes/");
  // One message gives the reason for the compressed file, and another says which file was read
  // instead.
  QVERIFY2(run.Err.contains("\"" + folder + why) && run.Err.contains("read from \"" + folder + "iTunesDB\"."),
           run.Err.constData());
}

// Every failure to read a database gives the same message. Passing a file instead of a folder
// gives the usage text.
void MusicDbDeviceTest::dumpFailsWithoutDatabase_data() {
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QByteArray>("message");
  QTest::newRow("no database") << "none" << QByteArray("no music database could be read");
  QTest::newRow("broken root") << "broken" << QByteArray("no music database could be read");
  QTest::newRow("compressed block that inflates to nothing")
      << "hollow" << QByteArray("no music database could be read");
  QTest::newRow("no section after the root") << "garbage" << QByteArray("no music database could be read");
  QTest::newRow("not a folder") << "file" << QByteArray("usage: musicdb_dump");
}

void MusicDbDeviceTest::dumpFailsWithoutDatabase() {
  QFETCH(QString, kind);
  QFETCH(QByteArray, message);
  if (kind == "broken") QVERIFY(WriteMusicFiles(_device->root, {{"iTunesDB", Broken(TypicalDatabase())}}));
  // A root header followed by bytes that are not a compressed block. The garbage row instead
  // follows the root with 64 bytes of 'x' and no section.
  if (kind == "hollow") QVERIFY(WriteMusicFiles(_device->root, {{"iTunesCDB", Mhbd({}) + "not zlib"}}));
  if (kind == "garbage")
    QVERIFY(WriteMusicFiles(_device->root, {{"iTunesDB", Mhbd({}) + QByteArray(64, 'x')}}));
  // The photo database file is passed where a folder is expected.
  const QString target = kind == "file" ? _device->root + "/Photos/Photo Database" : _device->root;
  const DumpRun run = Dump({target});
  // Status 1 comes with nothing on stdout, unlike damage (status 2), which still prints what it
  // read.
  QCOMPARE(run.Status, 1);
  QVERIFY(run.Out.isEmpty());
  QVERIFY2(run.Err.contains(message), run.Err.constData());
}

QTEST_GUILESS_MAIN(MusicDbDeviceTest)
#include "MusicDbDeviceTest.moc"
