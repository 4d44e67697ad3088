// The music database of a simulated phone: the iTunes folder path the phone's
// file system builds starts with "//", which must reach the phone as one "/".
#include "PhoneEnv.h"

#include <BaseDatabaseElement.h>
#include <ImageAlbumList.h>
#include <MusicDatabase.h>
#include <MusicDbFixture.h>
#include <PhotoDbFixture.h>
#include <Playlist.h>
#include <PlaylistList.h>
#include <QtTest>
#include <Track.h>
#include <TrackList.h>
#include <iPhoneFileSystem.h>
#include <iPod.h>
#include <iTunesCDBRoot.h>

using namespace MusicDbFixture;

// Each test function gets a simulated phone from PhoneEnv and starts with the header-check report
// reset.
class MusicDbPhoneTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PhoneEnv> _env;

private slots:
  void init() {
    _env = std::make_unique<PhoneEnv>();
    // The report is reset so that a failed header check in this test reaches the log. That is what
    // lets the empty log in musicThenPhotos show that the broken iTunesDB was never read.
    BaseDatabaseElement::ResetHeaderCheckReport();
  }
  void cleanup() { _env.reset(); }

  // The "!StrictPaths=1" value gives a file service that refuses paths with empty parts; both rows
  // must pass.
  void musicThenPhotos_data() {
    QTest::addColumn<bool>("strictPaths");
    QTest::newRow("a file service that cleans paths") << false;
    QTest::newRow("a file service that refuses empty parts") << true;
  }

  void musicThenPhotos() {
    QFETCH(bool, strictPaths);
    // The first byte of the uncompressed database is changed, so its header check would fail if it
    // were read.
    QByteArray broken = TypicalDatabase();
    broken[0] = 'X';
    QList<QByteArray> values{"DeviceName=Pocket", "ProductVersion=4.2.1", "SerialNumber=SN9"};
    if (strictPaths) values << "!StrictPaths=1";
    const QString folder = _env->Phone("music", values,
                                       {{"iTunes_Control/iTunes/iTunesCDB", Compressed(TypicalDatabase())},
                                        {"iTunes_Control/iTunes/iTunesDB", broken},
                                        {"Photos/Photo Database", PhotoDbFixture::TypicalDatabase()}});
    const auto device = _env->Connected(folder)->ConvertToiPod();
    const auto fileSystem = std::dynamic_pointer_cast<iPhoneFileSystem>(device->FileSystem());
    // The folder path starts with "//", yet both lookups reach their files, one of them even with
    // "//" in the middle. Doubled slashes are therefore collapsed before a path reaches the strict
    // service.
    QCOMPARE(fileSystem->iTunesFolderPath(), QStringLiteral("//iTunes_Control/iTunes/"));
    QVERIFY(fileSystem->FileExists("//iTunes_Control/iTunes/iTunesCDB"));
    QCOMPARE(fileSystem->GetFileLength("//iTunes_Control//iTunes/iTunesDB"), std::uint64_t(broken.size()));

    device->ParseMusicDB = true;
    device->Refresh();
    // With both files present, Refresh reads the compressed database: the root is the compressed
    // class, with version 0x30, three tracks and two playlists.
    QVERIFY(std::dynamic_pointer_cast<iTunesCDBRoot>(device->iTunesDB()->DatabaseRoot));
    QCOMPARE(device->DatabaseVersion(), 0x30);
    QCOMPARE(device->Tracks()->ReturnAllTracks().size(), 3u);
    QCOMPARE(device->Playlists()->Playlists().size(), 2u);
    QCOMPARE(device->Playlists()->Playlists()[1]->TrackCount(), 2);
    QCOMPARE(device->Photos()->Albums().size(), 3u);
    // Refresh leaves nothing under data/Devices in the home folder.
    QVERIFY(QDir(_env->home.path() + "/data/Devices").isEmpty());
    QVERIFY(_env->app->Logged.isEmpty());
  }

  // On a phone with no database files, Refresh reports the missing path, still spelled with "//",
  // as an info message and leaves tracks and playlists empty. ignoreMessage also fails the test if
  // that message never comes.
  void phoneWithoutMusic() {
    const auto device =
        _env->Connected(_env->Phone("quiet", {"SerialNumber=SN1", "!StrictPaths=1"}))->ConvertToiPod();
    device->ParseMusicDB = true;
    QTest::ignoreMessage(QtInfoMsg,
                         QRegularExpression("no music database at \"//iTunes_Control/iTunes/iTunesDB\""));
    device->Refresh();
    QVERIFY(device->Tracks()->ReturnAllTracks().empty());
    QVERIFY(device->Playlists()->Playlists().empty());
  }
};

QTEST_GUILESS_MAIN(MusicDbPhoneTest)
#include "MusicDbPhoneTest.moc"
