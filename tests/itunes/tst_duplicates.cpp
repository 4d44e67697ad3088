// The duplicate-song finder on library files in the library's own layout that
// point at audio made at test time, and the headless tool over them.
#include "AudioFixture.h"
#include "LibraryFixture.h"
#include "NotificationManager.h"
#include "iTunesClass.h"
#include "iTunesTrack.h"

#include <Exceptions.h>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

namespace {

class StatusLog : public NotificationReceiver {
public:
  void ReceiveNotification(const QString& message, const QVariant& data) override {
    Lines << message + QStringLiteral(": ") + data.toString();
  }
  QStringList Lines;
};

// Each group as its track ids joined by blanks.
QStringList Groups(const QList<std::shared_ptr<iTunesTrackList>>& groups) {
  QStringList lines;
  for (const auto& group : groups) {
    QStringList ids;
    for (const auto& track : group->Tracks)
      ids << QString::number(track->TrackID);
    lines << ids.join(QLatin1Char(' '));
  }
  return lines;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class DuplicatesTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void noPairs();
  void byContents();
  void byFingerprint();
  void notRegularFiles();
  void emptyPersistentIds();
  void unreadableSound();
  void tool();

private:
  QString Path(const QString& name) const { return _dir.filePath(name); }
  // A library object read from a library file written with `tracks`.
  std::unique_ptr<iTunesClass> Library(const QList<FixtureTrack>& tracks,
                                       const QString& name = "library.xml");

  QTemporaryDir _dir;
  std::shared_ptr<StatusLog> _status;
  QByteArray _noise;
};

void DuplicatesTest::initTestCase() {
  QVERIFY(_dir.isValid());
  QString error;
  QVERIFY2(AudioFixture::MakeWav(Path("song.wav"), 6, 11, &error), qPrintable(error));
  QVERIFY2(AudioFixture::ToFlac(Path("song.wav"), Path("song.flac"), &error), qPrintable(error));
  QVERIFY2(AudioFixture::MakeWav(Path("other.wav"), 6, 12, &error), qPrintable(error));
  // Files that no decoder reads: a pair found among them is found by contents alone.
  _noise = AudioFixture::Noise(100000, 1);
  for (const char* name : {"same1.mp3", "same2.mp3", "same3.mp3", "plain.m4a", "protected-copy.m4p"})
    QVERIFY(WriteFile(Path(name), _noise));
  // Two lengths whose blocks at their own quarter positions are equal.
  QVERIFY(WriteFile(Path("protected.m4p"), QByteArray(100000, 'A')));
  QVERIFY(WriteFile(Path("protected-longer.m4p"), QByteArray(100004, 'A')));
  QByteArray middle = _noise;
  middle[50000] = char(~middle[50000]);
  QVERIFY(WriteFile(Path("middle-differs.mp3"), middle));
}

void DuplicatesTest::init() {
  iTunesClass::ForgetFingerprints();
  _status = std::make_shared<StatusLog>();
  NotificationManager::MyNoti()->AddReceiver(_status, QStringLiteral("update status"));
}

void DuplicatesTest::cleanup() {
  NotificationManager::MyNoti()->RemoveReceiver(_status.get());
}

std::unique_ptr<iTunesClass> DuplicatesTest::Library(const QList<FixtureTrack>& tracks, const QString& name) {
  const QString path = Path(name);
  if (!LibraryFixture::Write(path, tracks)) return nullptr;
  auto library = std::make_unique<iTunesClass>(FolderItem(path), true, true, true);
  return library->lasterrorcode.isEmpty() ? std::move(library) : nullptr;
}

void DuplicatesTest::noPairs() {
  auto empty = Library({});
  QVERIFY(empty);
  QVERIFY(empty->DuplicateTracks().isEmpty());
  auto apart = Library({{1, "A", "MPEG audio file", 100000, 180000, 128, "P1", Path("same1.mp3")},
                        {2, "B", "MPEG audio file", 100000, 179400, 128, "P2", Path("same2.mp3")},
                        {3, "C", "MPEG audio file", 100000, 181000, 128, "P3", Path("same3.mp3")}});
  QVERIFY(apart);
  // Identical files, but 179.4 s and 180.0 s are different whole seconds: never compared.
  QVERIFY(apart->DuplicateTracks().isEmpty());
  QVERIFY(_status->Lines.isEmpty());
  // A library object that did not read its tracks finds nothing either.
  QVERIFY(iTunesClass(FolderItem(Path("library.xml")), true, false, false).DuplicateTracks().isEmpty());
}

void DuplicatesTest::byContents() {
  // Equal kind, bit rate and size: decided by three sampled blocks, never by
  // fingerprint (these files hold no sound a decoder could read).
  auto library = Library({
      {1, "One", "MPEG audio file", 100000, 200100, 128, "P1", Path("same1.mp3")},
      {2, "Protected", "Protected AAC audio file", 100000, 200900, 128, "P2", Path("protected.m4p")},
      {3, "Two %1", "MPEG audio file", 100000, 200500, 128, "P3", Path("same2.mp3")},
      {4, "Plain", "AAC audio file", 100000, 201000, 128, "P4", Path("plain.m4a")},
      {5, "Middle", "MPEG audio file", 100000, 200000, 128, "P5", Path("middle-differs.mp3")},
      {6, "Three", "MPEG audio file", 100000, 200999, 128, "P6", Path("same3.mp3")},
      {7, "Longer", "Protected AAC audio file", 100004, 200000, 256, "P7", Path("protected-longer.m4p")},
      {8, "Protected copy", "Protected AAC audio file", 100000, 201500, 128, "P8",
       Path("protected-copy.m4p")},
  });
  QVERIFY(library);
  QCOMPARE(Groups(library->DuplicateTracks()), (QStringList{"1 3 6", "2 7"}));
  // One message per pair whose files exist, before any other test, with the
  // names as they stand; a pair whose second track is already used posts none.
  // Exactly one protected track of two identical files makes no pair; two
  // protected tracks of different sizes are sampled at their own quarters.
  QCOMPARE(_status->Lines, (QStringList{
                               "update status: Comparing One and Protected",
                               "update status: Comparing One and Two %1",
                               "update status: Comparing One and Middle",
                               "update status: Comparing One and Three",
                               "update status: Comparing One and Longer",
                               "update status: Comparing Protected and Middle",
                               "update status: Comparing Protected and Longer",
                               "update status: Comparing Two %1 and Middle",
                               "update status: Comparing Plain and Protected copy",
                           }));
}

void DuplicatesTest::byFingerprint() {
  const QList<FixtureTrack> tracks = {
      {21, "Song", "WAV audio file", 1058444, 6000, 1411, "W1", Path("song.wav")},
      {22, "Other", "WAV audio file", 1058444, 6400, 1411, "W2", Path("other.wav")},
      {23, "Song (FLAC)", "FLAC audio file", 700000, 6000, 900, "F1", Path("song.flac")},
  };
  auto library = Library(tracks);
  QVERIFY(library);
  QCOMPARE(Groups(library->DuplicateTracks()), QStringList{"21 23"});
  // Two different recordings of equal kind, size and bit rate are sampled, and
  // differ; the FLAC is then already used.
  QCOMPARE(_status->Lines.size(), 2);

  // A second run, by another library object, takes every fingerprint from the
  // cache by persistent id: its song files hold no sound at all and are not decoded.
  QVERIFY(WriteFile(Path("gone.wav"), AudioFixture::Noise(1058444, 2)));
  QVERIFY(WriteFile(Path("gone.flac"), AudioFixture::Noise(4096, 3)));
  QList<FixtureTrack> moved = tracks;
  moved[0].Path = Path("gone.wav");
  moved[2].Path = Path("gone.flac");
  auto again = Library(moved, "library2.xml");
  QVERIFY(again);
  QCOMPARE(Groups(again->DuplicateTracks()), QStringList{"21 23"});
}

void DuplicatesTest::notRegularFiles() {
  const QString pipe = Path("pipe.mp3");
  ::mkfifo(QFile::encodeName(pipe).constData(), 0600);
  QDir(_dir.path()).mkpath("folder.mp3");
  auto library = Library({
      {1, "File", "MPEG audio file", 100000, 200000, 128, "P1", Path("same1.mp3")},
      {2, "Pipe", "MPEG audio file", 100000, 200000, 128, "P2", pipe},
      {3, "Folder", "MPEG audio file", 100000, 200000, 128, "P3", Path("folder.mp3")},
      {4, "Device", "MPEG audio file", 100000, 200000, 128, "P4", "/dev/zero"},
      {5, "Missing", "MPEG audio file", 100000, 200000, 128, "P5", Path("missing.mp3")},
      {6, "Nowhere", "MPEG audio file", 100000, 200000, 128, "P6", ""},
  });
  QVERIFY(library);
  // None is opened, none blocks, none is a duplicate, and no pair is announced.
  QVERIFY(library->DuplicateTracks().isEmpty());
  QVERIFY(_status->Lines.isEmpty());
}

void DuplicatesTest::emptyPersistentIds() {
  // Without persistent ids the two fingerprints must not share one cache key.
  auto library = Library({{31, "Song", "WAV audio file", 1, 6000, 1, "", Path("song.wav")},
                          {32, "Other", "FLAC audio file", 2, 6000, 2, "", Path("other.wav")},
                          {33, "Song again", "AAC audio file", 3, 6000, 3, "", Path("song.flac")}});
  QVERIFY(library);
  QCOMPARE(Groups(library->DuplicateTracks()), QStringList{"31 33"});
}

void DuplicatesTest::unreadableSound() {
  // A file that must be fingerprinted but holds no sound ends the search, in words.
  auto library = Library({{41, "Song", "WAV audio file", 1, 6000, 1, "S", Path("song.wav")},
                          {42, "Noise", "MPEG audio file", 2, 6000, 2, "N", Path("same1.mp3")}});
  QVERIFY(library);
  try {
    library->DuplicateTracks();
    QFAIL("no failure");
  } catch (const IOException& e) {
    QVERIFY2(e.Message.contains(Path("same1.mp3")), qPrintable(e.Message));
  }
}

void DuplicatesTest::tool() {
  const auto run = [](const QStringList& arguments, QByteArray* out, QByteArray* err) {
    QProcess process;
    process.start(QStringLiteral(ITUNES_DUPLICATES), arguments);
    if (!process.waitForFinished(240000)) return -1;
    *out = process.readAllStandardOutput();
    *err = process.readAllStandardError();
    return process.exitCode();
  };
  QVERIFY(LibraryFixture::Write(
      Path("tool.xml"), {{7, "Solo", "MPEG audio file", 100000, 100000, 128, "T7", Path("same1.mp3")},
                         {5, "Song (FLAC)", "FLAC audio file", 700000, 6000, 900, "T5", Path("song.flac")},
                         {9, "One", "MPEG audio file", 100000, 200000, 128, "T9", Path("same1.mp3")},
                         {8, "Two", "MPEG audio file", 100000, 200000, 128, "T8", Path("same2.mp3")},
                         {6, "Song", "WAV audio file", 1058444, 6000, 1411, "T6", Path("song.wav")}}));
  QByteArray out, err;
  // Groups come in library order of their first track.
  QCOMPARE(run({Path("tool.xml")}, &out, &err), 0);
  QCOMPARE(out, QByteArray("5\t6\n9\t8\n"));
  QCOMPARE(run({Path("nothing.xml")}, &out, &err), 1);
  QVERIFY2(err.contains("nothing.xml"), err.constData());
  QVERIFY(WriteFile(Path("broken.xml"),
                    LibraryFixture::Xml({}).replace("Version</key><string>", "Version<string>")));
  QCOMPARE(run({Path("broken.xml")}, &out, &err), 1);
  QVERIFY2(err.contains("Header Parse Error"), err.constData());
  QCOMPARE(run({}, &out, &err), 2);
}

QTEST_GUILESS_MAIN(DuplicatesTest)
#include "tst_duplicates.moc"
