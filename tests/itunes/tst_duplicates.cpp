// The duplicate-song finder on library files in the library's own layout that
// point at audio made at test time, and the headless tool over them.
#include "AudioFixture.h"
#include "DuplicateFinder.h"
#include "FingerprintWorkers.h"
#include "LibraryFixture.h"
#include "NotificationManager.h"
#include "iTunesClass.h"
#include "iTunesTrack.h"

#include <Exceptions.h>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <ThreadStart.h>
#include <sys/stat.h>
#include <unistd.h>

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

QStringList LeftOutIds(const DuplicateFinder& finder) {
  QStringList ids;
  for (const LeftOutTrack& left : finder.LeftOut())
    ids << QString::number(left.Track->TrackID);
  return ids;
}

bool WriteFile(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

struct ToolRun {
  int Exit = -1;
  QByteArray Out;
  QByteArray Err;
};

ToolRun RunTool(const QStringList& arguments) {
  QProcess process;
  process.start(QStringLiteral(ITUNES_DUPLICATES), arguments);
  ToolRun run;
  if (!process.waitForFinished(240000)) return run;
  run.Out = process.readAllStandardOutput();
  run.Err = process.readAllStandardError();
  run.Exit = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  return run;
}

// A WAVE header of 1 Hz, mono, 8 bit, and `bytes` of samples of it.
QByteArray OneHertzWav(int bytes) {
  QByteArray wav = QByteArray("RIFF") + QByteArray(4, '\0') + "WAVEfmt " + QByteArray::fromHex("10000000") +
                   QByteArray::fromHex("0100"
                                       "0100"
                                       "01000000"
                                       "01000000"
                                       "0100"
                                       "0800") +
                   "data";
  wav += QByteArray::fromHex("00000000");
  qToLittleEndian<quint32>(quint32(bytes), wav.data() + 40);
  qToLittleEndian<quint32>(quint32(36 + bytes), wav.data() + 4);
  return wav + AudioFixture::Noise(bytes, 7);
}

// `noise` with a byte put in before each of its quarters and one at its end:
// four bytes longer, and the blocks at its own quarter positions are the same
// as `noise`'s at its own.
QByteArray ShiftedByQuarters(const QByteArray& noise) {
  const qsizetype q = noise.size() / 4;
  return noise.left(q) + 'x' + noise.mid(q, q) + 'x' + noise.mid(2 * q, q) + 'x' + noise.mid(3 * q) + 'x';
}

} // namespace

Q_DECLARE_METATYPE(FixtureTrack)

class DuplicatesTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void cleanup();
  void noPairs();
  void withoutPlayingTime();
  void byContents();
  void byFingerprint();
  void unreadableTrack_data();
  void unreadableTrack();
  void silenceProvesNothing_data();
  void silenceProvesNothing();
  void wholeGroupsInAnyOrder_data();
  void wholeGroupsInAnyOrder();
  void workersAgree_data();
  void workersAgree();
  void emptyPersistentIds();
  void tool_data();
  void tool();

private:
  struct Search {
    QStringList Groups, Messages, LeftOut;
  };
  Search SearchWith(int workers);
  QString Path(const QString& name) const { return _dir.filePath(name); }
  // A library object read from a library file written with `tracks`.
  std::unique_ptr<iTunesClass> Library(const QList<FixtureTrack>& tracks,
                                       const QString& name = "library.xml");
  QList<FixtureTrack> MixedLibrary() const;

  QTemporaryDir _dir;
  std::shared_ptr<StatusLog> _status;
  std::optional<Search> _oneWorker; // workersAgree's search with one worker, made once
  QByteArray _noise;
};

void DuplicatesTest::initTestCase() {
  QVERIFY(_dir.isValid());
  // The song, another, and the song 6 dB down: a file of the same kind and
  // size whose bytes differ.
  AudioFixture::WavOptions quiet;
  quiet.Gain = 0.5;
  QList<AudioFixture::Command> wavs = {AudioFixture::WavCommand(Path("song.wav"), 6, 11),
                                       AudioFixture::WavCommand(Path("other.wav"), 6, 12),
                                       AudioFixture::WavCommand(Path("quiet.wav"), 6, 11, quiet)};
  // Eight songs of 6 s, digital silence where their windows lie (1.0 to 3.5 s),
  // sound before and after; every other one also as FLAC.
  AudioFixture::WavOptions silentWindows;
  silentWindows.SilenceFrom = 0.9;
  silentWindows.SilenceTo = 3.6;
  QList<AudioFixture::Command> flacs = {AudioFixture::FlacCommand(Path("song.wav"), Path("song.flac"))};
  for (int i = 1; i <= 8; ++i) {
    const QString wav = Path(QStringLiteral("windows%1.wav").arg(i));
    wavs << AudioFixture::WavCommand(wav, 6, 20 + i, silentWindows);
    if (i % 2 == 0) flacs << AudioFixture::FlacCommand(wav, Path(QStringLiteral("windows%1.flac").arg(i)));
  }
  // Two songs of 12 s laid out as a "hidden track": a second of sound, ten of
  // silence, a second of sound. Silence at every quarter and in the windows.
  AudioFixture::WavOptions hidden;
  hidden.SilenceFrom = 1;
  hidden.SilenceTo = 11;
  for (int i = 1; i <= 2; ++i)
    wavs << AudioFixture::WavCommand(Path(QStringLiteral("hidden%1.wav").arg(i)), 12, 30 + i, hidden);
  flacs << AudioFixture::FlacCommand(Path("hidden2.wav"), Path("hidden2.flac"));
  QString error;
  QVERIFY2(AudioFixture::RunAll(wavs, &error) && AudioFixture::RunAll(flacs, &error), qPrintable(error));

  // Files that no decoder reads: a pair found among them is found by contents alone.
  _noise = AudioFixture::Noise(100000, 1);
  for (const char* name :
       {"same1.mp3", "same2.mp3", "same3.mp3", "plain.m4a", "protected-copy.m4p", "protected.m4p"})
    QVERIFY(WriteFile(Path(name), _noise));
  QVERIFY(WriteFile(Path("protected-longer.m4p"), ShiftedByQuarters(_noise)));
  QByteArray middle = _noise;
  middle[50000] = char(~middle[50000]);
  QVERIFY(WriteFile(Path("middle-differs.mp3"), middle));
  QVERIFY(WriteFile(Path("one-byte.m4p"), QByteArray(100000, 'A')));
  QVERIFY(WriteFile(Path("one-byte-longer.m4p"), QByteArray(100004, 'A')));

  // Tracks that cannot be read.
  QVERIFY(WriteFile(Path("empty.m4a"), {}));
  QFile song(Path("song.wav"));
  QVERIFY(song.open(QIODevice::ReadOnly));
  QVERIFY(WriteFile(Path("cut.wav"), song.read(30)));
  QVERIFY(WriteFile(Path("one-hertz.wav"), OneHertzWav(744000)));
  // Its header claims the song's six seconds; the file holds the first one.
  QVERIFY(song.seek(0));
  QVERIFY(WriteFile(Path("claims-more.wav"), song.read(44 + 176400)));
  QVERIFY(WriteFile(Path("locked.m4a"), _noise));
  QVERIFY(QFile::setPermissions(Path("locked.m4a"), {}));
  QCOMPARE(::mkfifo(QFile::encodeName(Path("pipe.mp3")).constData(), 0600), 0);
  QVERIFY(QDir(_dir.path()).mkpath("folder.mp3"));
}

void DuplicatesTest::init() {
  iTunesClass::ForgetFingerprints();
  _status = std::make_shared<StatusLog>();
  NotificationManager::MyNoti()->AddReceiver(_status, QStringLiteral("update status"));
}

void DuplicatesTest::cleanup() {
  platform::AllowThreadStarts();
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

void DuplicatesTest::withoutPlayingTime() {
  // Without a playing time every window would fall on the start of the file:
  // such tracks are not compared at all, however alike their files.
  auto library = Library({{1, "A", "MPEG audio file", 100000, std::nullopt, 128, "P1", Path("same1.mp3")},
                          {2, "B", "MPEG audio file", 100000, std::nullopt, 128, "P2", Path("same2.mp3")},
                          {3, "C", "WAV audio file", 1058444, 0, 1411, "P3", Path("song.wav")},
                          {4, "D", "FLAC audio file", 700000, 0, 900, "P4", Path("song.flac")},
                          {5, "E", "FLAC audio file", 700000, -6000, 900, "P5", Path("song.flac")}});
  QVERIFY(library);
  QCOMPARE(library->Tracks().size(), 5);
  QVERIFY(library->DuplicateTracks().isEmpty());
  QVERIFY(_status->Lines.isEmpty());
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
      // Blocks of one byte repeated say nothing, and protected files are never decoded.
      {9, "Ones", "Protected AAC audio file", 100000, 200000, 128, "P9", Path("one-byte.m4p")},
      {10, "More ones", "Protected AAC audio file", 100004, 200000, 128, "P10", Path("one-byte-longer.m4p")},
  });
  QVERIFY(library);
  QCOMPARE(Groups(library->DuplicateTracks()), (QStringList{"1 3 6", "2 7"}));
  // One message per pair compared, before any other test, with the names as
  // they stand: every pair of the tracks of 200 s in id order, but for Two and
  // Three, which One has already joined. Exactly one protected track of two
  // identical files makes no pair; two protected tracks of different sizes are
  // sampled at their own quarters.
  const QStringList names = {"One", "Protected", "Two %1", "Middle", "Three", "Longer", "Ones", "More ones"};
  QStringList expected;
  for (int i = 0; i < names.size(); ++i)
    for (int j = i + 1; j < names.size(); ++j)
      if (names[i] != "Two %1" || names[j] != "Three")
        expected << QStringLiteral("update status: Comparing %1 and %2").arg(names[i], names[j]);
  expected << "update status: Comparing Plain and Protected copy";
  QCOMPARE(_status->Lines, expected);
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
  // differ; the FLAC matches the song but not the other recording.
  QCOMPARE(_status->Lines.size(), 3);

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

void DuplicatesTest::unreadableTrack_data() {
  QTest::addColumn<QString>("file");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<bool>("named"); // on standard error and in the log
  QTest::newRow("an empty file") << Path("empty.m4a") << "AAC audio file" << true;
  QTest::newRow("a WAV cut inside its header") << Path("cut.wav") << "WAV audio file" << true;
  QTest::newRow("noise named .mp3") << Path("same1.mp3") << "MPEG audio file" << true;
  QTest::newRow("a WAV at 1 Hz") << Path("one-hertz.wav") << "WAV audio file" << true;
  QTest::newRow("a WAV whose header claims more sound than it holds")
      << Path("claims-more.wav") << "WAV audio file" << true;
  QTest::newRow("no permission to read") << Path("locked.m4a") << "AAC audio file" << true;
  QTest::newRow("a named pipe") << Path("pipe.mp3") << "MPEG audio file" << true;
  QTest::newRow("a folder") << Path("folder.mp3") << "MPEG audio file" << true;
  QTest::newRow("a device") << "/dev/zero"
                            << "MPEG audio file" << true;
  // A missing file is never a duplicate, and no fault of the file's to tell.
  QTest::newRow("a missing file") << Path("missing.m4a") << "AAC audio file" << false;
}

void DuplicatesTest::unreadableTrack() {
  QFETCH(QString, file);
  QFETCH(QString, kind);
  QFETCH(bool, named);
  if (file.endsWith("locked.m4a") && ::geteuid() == 0) QSKIP("root reads a file without read permission");
  // The bad track lies between the two copies of the song, in id and in library order.
  const QList<FixtureTrack> tracks = {
      {1, "Song", "WAV audio file", 1058444, 6000, 1411, "S1", Path("song.wav")},
      {2, "Bad", kind, 5000, 6300, 128, "B2", file},
      {3, "Song (FLAC)", "FLAC audio file", 700000, 6000, 900, "S3", Path("song.flac")}};
  auto library = Library(tracks);
  QVERIFY(library);
  const QRegularExpression line(
      QStringLiteral("^track 2 \\(\"Bad\"\\) left out: .*%1").arg(QRegularExpression::escape(file)));
  if (named) QTest::ignoreMessage(QtWarningMsg, line);
  DuplicateFinder finder;
  QCOMPARE(Groups(finder.Find(library->Tracks())), QStringList{"1 3"});
  QCOMPARE(LeftOutIds(finder), named ? QStringList{"2"} : QStringList{});
  // Nothing is announced for a pair with a track left out.
  QVERIFY2(_status->Lines.filter("Bad").isEmpty(), qPrintable(_status->Lines.join('\n')));

  // The tool prints the group and names the track on standard error, one line.
  const ToolRun run = RunTool({Path("library.xml")});
  QCOMPARE(run.Exit, 0);
  QCOMPARE(run.Out, QByteArray("1\t3\n"));
  const QStringList errors = QString::fromUtf8(run.Err).split('\n', Qt::SkipEmptyParts);
  QCOMPARE(errors.size(), named ? 1 : 0);
  if (named) QVERIFY2(line.match(errors.first()).hasMatch(), qPrintable(errors.first()));
}

void DuplicatesTest::silenceProvesNothing_data() {
  QTest::addColumn<QList<FixtureTrack>>("tracks");
  QList<FixtureTrack> windows;
  for (int i = 1; i <= 8; ++i) {
    const bool flac = i % 2 == 0;
    windows.append({i, QStringLiteral("Song %1").arg(i), flac ? "FLAC audio file" : "WAV audio file",
                    flac ? 500000 + i : 1058444, 6000, flac ? 700 : 1411, QStringLiteral("W%1").arg(i),
                    Path(QStringLiteral("windows%1.%2").arg(i).arg(flac ? "flac" : "wav"))});
  }
  QTest::newRow("eight songs silent in their windows") << windows;
  // Alike in kind and size, their sampled blocks are all zeros and say nothing;
  // their fingerprints are silence and say nothing either.
  QTest::newRow("two songs with a silent middle") << QList<FixtureTrack>{
      {1, "Hidden", "WAV audio file", 2116844, 12000, 1411, "H1", Path("hidden1.wav")},
      {2, "Also hidden", "WAV audio file", 2116844, 12000, 1411, "H2", Path("hidden2.wav")}};
  QTest::newRow("two songs with a silent middle, WAV and FLAC") << QList<FixtureTrack>{
      {1, "Hidden", "WAV audio file", 2116844, 12000, 1411, "H1", Path("hidden1.wav")},
      {2, "Also hidden", "FLAC audio file", 90000, 12000, 60, "H2", Path("hidden2.flac")}};
}

void DuplicatesTest::silenceProvesNothing() {
  QFETCH(QList<FixtureTrack>, tracks);
  auto library = Library(tracks);
  QVERIFY(library);
  DuplicateFinder finder;
  QCOMPARE(Groups(finder.Find(library->Tracks())), QStringList{});
  QCOMPARE(LeftOutIds(finder), QStringList{});
  // Every pair was compared: none was passed over as unreadable.
  QCOMPARE(_status->Lines.size(), tracks.size() * (tracks.size() - 1) / 2);
}

QList<FixtureTrack> DuplicatesTest::MixedLibrary() const {
  // Groups by contents and by fingerprint, a track that cannot be read, and the
  // song 6 dB down beside the song: same kind and size, so their blocks decide,
  // and differ; each matches the FLAC by fingerprint, so all three are one group.
  return {
      {8, "Song", "WAV audio file", 1058444, 6000, 1411, "S8", Path("song.wav")},
      {9, "Copy three", "MPEG audio file", 100000, 200700, 128, "C9", Path("same3.mp3")},
      {2, "Other", "WAV audio file", 1058444, 6200, 1411, "O2", Path("other.wav")},
      {5, "Song -6 dB", "WAV audio file", 1058444, 6000, 1411, "S5", Path("quiet.wav")},
      {1, "Copy one", "MPEG audio file", 100000, 200100, 128, "C1", Path("same1.mp3")},
      {6, "Empty", "AAC audio file", 0, 6900, 128, "E6", Path("empty.m4a")},
      {3, "Song (FLAC)", "FLAC audio file", 700000, 6000, 900, "S3", Path("song.flac")},
      {4, "Copy two", "MPEG audio file", 100000, 200400, 128, "C4", Path("same2.mp3")},
  };
}

void DuplicatesTest::wholeGroupsInAnyOrder_data() {
  QTest::addColumn<QList<int>>("order");
  QTest::newRow("as written") << QList<int>{0, 1, 2, 3, 4, 5, 6, 7};
  QTest::newRow("reversed") << QList<int>{7, 6, 5, 4, 3, 2, 1, 0};
  // The order in which pair by pair grouping lost the song: the quiet song first, then
  // the FLAC, then the song.
  QTest::newRow("-6 dB, FLAC, WAV") << QList<int>{3, 6, 0, 1, 2, 4, 5, 7};
  QTest::newRow("shuffled") << QList<int>{5, 0, 7, 3, 1, 6, 4, 2};
  QTest::newRow("shuffled again") << QList<int>{2, 4, 6, 0, 3, 7, 1, 5};
}

void DuplicatesTest::wholeGroupsInAnyOrder() {
  QFETCH(QList<int>, order);
  const QList<FixtureTrack> mixed = MixedLibrary();
  QList<FixtureTrack> tracks;
  for (int i : order)
    tracks.append(mixed.at(i));
  auto library = Library(tracks);
  QVERIFY(library);
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^track 6 \\(\"Empty\"\\) left out"));
  DuplicateFinder finder;
  QCOMPARE(Groups(finder.Find(library->Tracks())), (QStringList{"1 4 9", "3 5 8"}));
  QCOMPARE(LeftOutIds(finder), QStringList{"6"});
  // The pairs are compared in the order of their ids too: the messages are the
  // same in every order.
  // The song and the song 6 dB down, whose blocks differ, are one group through
  // the FLAC before they meet.
  QCOMPARE(_status->Lines, (QStringList{"update status: Comparing Copy one and Copy two",
                                        "update status: Comparing Copy one and Copy three",
                                        "update status: Comparing Other and Song (FLAC)",
                                        "update status: Comparing Other and Song -6 dB",
                                        "update status: Comparing Other and Song",
                                        "update status: Comparing Song (FLAC) and Song -6 dB",
                                        "update status: Comparing Song (FLAC) and Song"}));
}

void DuplicatesTest::workersAgree_data() {
  QTest::addColumn<int>("workers");
  QTest::addColumn<int>("refusedFrom"); // every start of a worker from this one on; 0: none
  QTest::newRow("eight workers") << 8 << 0;
  QTest::newRow("no worker started: the search computes them") << 8 << 1;
  QTest::newRow("the second worker refused") << 8 << 2;
  QTest::newRow("every worker from the fifth refused") << 8 << 5;
}

// What a search of the library of workersAgree tells, with `workers` workers.
DuplicatesTest::Search DuplicatesTest::SearchWith(int workers) {
  QList<FixtureTrack> tracks = MixedLibrary();
  for (int i = 1; i <= 8; ++i)
    tracks.append({20 + i, QStringLiteral("Silent %1").arg(i), "WAV audio file", 1058444 + i, 6000, 1411,
                   QStringLiteral("W%1").arg(i), Path(QStringLiteral("windows%1.wav").arg(i))});
  auto library = Library(tracks, "workers.xml");
  if (!library) return {};
  iTunesClass::ForgetFingerprints();
  _status->Lines.clear();
  QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^track 6 \\(\"Empty\"\\) left out"));
  DuplicateFinder finder(workers);
  Search search;
  search.Groups = Groups(finder.Find(library->Tracks()));
  search.Messages = _status->Lines;
  search.LeftOut = LeftOutIds(finder);
  return search;
}

// Every cell of every fingerprint, every message and every track left out is
// the same whether one worker computes the fingerprints or many, or fewer
// than asked for where the system would not start more, or none.
void DuplicatesTest::workersAgree() {
  QFETCH(int, workers);
  QFETCH(int, refusedFrom);
  if (!_oneWorker) _oneWorker = SearchWith(1);
  QCOMPARE(_oneWorker->Groups, (QStringList{"1 4 9", "3 5 8"}));
  if (refusedFrom > 0) platform::RefuseThreadStarts({FingerprintWorkers::kThread, refusedFrom, 0});
  const Search search = SearchWith(workers);
  const int counted = platform::ThreadStartsCounted();
  platform::AllowThreadStarts();
  if (refusedFrom > 0) QVERIFY2(counted >= refusedFrom, qPrintable(QString::number(counted)));
  QCOMPARE(search.Groups, _oneWorker->Groups);
  QCOMPARE(search.Messages, _oneWorker->Messages);
  QCOMPARE(search.LeftOut, _oneWorker->LeftOut);
}

void DuplicatesTest::emptyPersistentIds() {
  // Without persistent ids the two fingerprints must not share one cache key.
  auto library = Library({{31, "Song", "WAV audio file", 1, 6000, 1, "", Path("song.wav")},
                          {32, "Other", "FLAC audio file", 2, 6000, 2, "", Path("other.wav")},
                          {33, "Song again", "AAC audio file", 3, 6000, 3, "", Path("song.flac")}});
  QVERIFY(library);
  QCOMPARE(Groups(library->DuplicateTracks()), QStringList{"31 33"});
}

void DuplicatesTest::tool_data() {
  QTest::addColumn<QStringList>("arguments");
  QTest::addColumn<int>("exit");
  QTest::addColumn<QByteArray>("out");
  QTest::addColumn<QString>("err"); // a regular expression the whole of standard error matches

  QVERIFY(LibraryFixture::Write(
      Path("tool.xml"), {{7, "Solo", "MPEG audio file", 100000, 100000, 128, "T7", Path("same1.mp3")},
                         {5, "Song (FLAC)", "FLAC audio file", 700000, 6000, 900, "T5", Path("song.flac")},
                         {9, "One", "MPEG audio file", 100000, 200000, 128, "T9", Path("same1.mp3")},
                         {8, "Two", "MPEG audio file", 100000, 200000, 128, "T8", Path("same2.mp3")},
                         {6, "Song", "WAV audio file", 1058444, 6000, 1411, "T6", Path("song.wav")}}));
  QVERIFY(WriteFile(Path("broken.xml"),
                    LibraryFixture::Xml({}).replace("Version</key><string>", "Version<string>")));
  QVERIFY(WriteFile(Path("picture.jpg"),
                    QByteArray::fromHex("ffd8ffe000104a46494600") + AudioFixture::Noise(5000, 9)));
  QVERIFY(LibraryFixture::Write(Path("no tracks.xml"), {}));
  // The tool's library with other line ends, and cut short (below).
  QFile whole(Path("tool.xml"));
  QVERIFY(whole.open(QIODevice::ReadOnly));
  const QByteArray text = whole.readAll();
  QVERIFY(WriteFile(Path("crlf.xml"), QByteArray(text).replace("\n", "\r\n")));
  const QString usage = QStringLiteral("^usage: itunes_duplicates LIBRARY_XML\n(.+\n)+$");
  const QString cut =
      QStringLiteral("^cannot read the library .*%1 to its end: found no %2 where its layout puts it\n$");

  QTest::newRow("groups by smallest id, members by id")
      << QStringList{Path("tool.xml")} << 0 << QByteArray("5\t6\n8\t9\n") << "^$";
  QTest::newRow("--help") << QStringList{"--help"} << 0 << QByteArray() << "^$";
  QTest::newRow("no argument") << QStringList{} << 2 << QByteArray() << usage;
  QTest::newRow("two arguments") << QStringList{Path("tool.xml"), Path("tool.xml")} << 2 << QByteArray()
                                 << usage;
  QTest::newRow("an unknown option") << QStringList{"--jobs"} << 2 << QByteArray() << usage;
  QTest::newRow("a missing file") << QStringList{Path("nothing.xml")} << 1 << QByteArray()
                                  << ".*nothing\\.xml.*\n$";
  QTest::newRow("a damaged header") << QStringList{Path("broken.xml")} << 1 << QByteArray()
                                    << ".*broken\\.xml: Header Parse Error\n$";
  QTest::newRow("a picture") << QStringList{Path("picture.jpg")} << 1 << QByteArray()
                             << ".*picture\\.jpg is no iTunes library file\n$";
  QTest::newRow("a library without tracks")
      << QStringList{Path("no tracks.xml")} << 0 << QByteArray() << "^$";
  // Cut at each part of its layout: each message names the first part missing,
  // and none calls playlists open whose end is there.
  QFile empty(Path("no tracks.xml"));
  QVERIFY(empty.open(QIODevice::ReadOnly));
  const QByteArray noTracks = empty.readAll();
  const struct {
    const char* Name;
    QByteArray Cut;
    const char* Missing;
  } cuttings[]{{"half", text.left(text.size() / 2), "end of its tracks and start of its playlists"},
               {"before its playlists", text.left(text.indexOf("\t<key>Playlists</key>")),
                "end of its tracks and start of its playlists"},
               {"inside its first playlist", text.left(text.indexOf("\t</array>")), "end of its playlists"},
               {"inside its last playlist", text.left(text.lastIndexOf("\t\t</dict>\n\t</array>")),
                "end of its playlists"},
               {"inside the end of its playlists", text.left(text.lastIndexOf("</array>\n</dict>") + 3),
                "end of its playlists"},
               {"after its playlists", text.left(text.lastIndexOf("\n</dict>")),
                "closing </dict> after the end of its playlists"},
               {"after its playlists and a line end", text.left(text.lastIndexOf("\n</dict>") + 1),
                "closing </dict> after the end of its playlists"},
               {"inside its closing dict", text.left(text.lastIndexOf("</dict>") + 4),
                "closing </dict> after the end of its playlists"},
               {"before its closing plist", text.left(text.lastIndexOf("\n</plist>")),
                "closing </plist> after the end of its playlists"},
               {"inside its closing plist", text.left(text.lastIndexOf("</plist>") + 5),
                "closing </plist> after the end of its playlists"},
               {"without tracks, after its playlists", noTracks.left(noTracks.lastIndexOf("\n</dict>")),
                "closing </dict> after the end of its playlists"}};
  for (const auto& cutting : cuttings) {
    const QString file = Path(QStringLiteral("cut %1.xml").arg(cutting.Name));
    QVERIFY(WriteFile(file, cutting.Cut));
    QTest::addRow("cut %s", cutting.Name) << QStringList{file} << 1 << QByteArray()
                                          << cut.arg(QRegularExpression::escape(QFileInfo(file).fileName()),
                                                     QRegularExpression::escape(cutting.Missing));
  }
  QTest::newRow("other line ends") << QStringList{Path("crlf.xml")} << 1 << QByteArray()
                                   << cut.arg("crlf\\.xml", "start of its tracks");
}

void DuplicatesTest::tool() {
  QFETCH(QStringList, arguments);
  QFETCH(int, exit);
  QFETCH(QByteArray, out);
  QFETCH(QString, err);
  const ToolRun run = RunTool(arguments);
  QCOMPARE(run.Exit, exit);
  if (arguments == QStringList{"--help"})
    QVERIFY2(run.Out.startsWith("usage: itunes_duplicates LIBRARY_XML\n"), run.Out.constData());
  else
    QCOMPARE(run.Out, out);
  QVERIFY2(QRegularExpression(err).match(QString::fromUtf8(run.Err)).hasMatch(), run.Err.constData());
}

QTEST_GUILESS_MAIN(DuplicatesTest)
#include "tst_duplicates.moc"
