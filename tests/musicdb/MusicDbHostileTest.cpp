// Hostile music databases: counts and sizes far beyond the data, truncation at
// every byte, compressed blocks that are damaged, cut or inflate without end.
// Each must end quickly with what could be read and a number of objects bounded
// by the data, never by what the file claims.
#include "DumpRun.h"
#include "HeapInUse.h"
#include "MusicRecordReading.h"
#include "TestDevice.h"
#include "TextLengthRows.h"

#include <DatabaseStream.h>
#include <ListContainerHeader.h>
#include <MusicDatabase.h>
#include <MusicDbFixture.h>
#include <Playlist.h>
#include <PlaylistItem.h>
#include <PlaylistList.h>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <Track.h>
#include <TrackList.h>
#include <TrackListContainer.h>
#include <ZlibBlock.h>
#include <iTunesCDBRoot.h>
#include <malloc.h>
#include <sys/stat.h>

using namespace MusicDbFixture;

namespace {

struct Tree {
  std::size_t Sections = 0, Tracks = 0, Playlists = 0, Items = 0, Objects = 0;
  QString Damage; // the first finding of the read
  int Findings = 0;
  QStringList Titles; // of the tracks
  std::size_t Records() const { return Sections + Tracks + Playlists + Items + Objects; }
};

// Reads a whole database from bytes as the database read does and counts
// every object the tree holds.
Tree Parse(const QByteArray& bytes, bool compressed) {
  std::shared_ptr<iTunesDBRoot> root =
      compressed ? std::make_shared<iTunesCDBRoot>() : std::make_shared<iTunesDBRoot>();
  const auto owner = std::make_shared<const QByteArray>(bytes);
  DatabaseStream stream(*owner, owner); // records keep views of it, as they do of a file read
  root->Read(nullptr, stream);
  stream.NoteEndInsideRecord(); // as the database read does
  Tree tree;
  tree.Damage = stream.Damage.First();
  tree.Findings = stream.Damage.Count();
  tree.Sections = root->ChildSections().size();
  std::shared_ptr<TrackList> tracks;
  if (const auto section = root->GetChildSection(GlobalEnums::MHSDSectionType::Tracks))
    if (const auto body = std::dynamic_pointer_cast<TrackListContainer>(section->GetListContainer()))
      tracks = body->GetTrackList();
  if (tracks)
    for (const auto& track : tracks->ReturnAllTracks()) {
      ++tree.Tracks;
      tree.Objects += track->DataObjects().size();
      tree.Titles << track->Title();
    }
  if (const auto playlists = root->GetPlaylistList()) {
    playlists->ResolveTracks(tracks.get());
    for (const auto& playlist : playlists->Playlists()) {
      ++tree.Playlists;
      tree.Objects += playlist->DataObjects().size();
      tree.Items += playlist->Items().size();
      for (const auto& item : playlist->Items())
        tree.Objects += item->DataObjects().size();
    }
  }
  return tree;
}

QByteArray Garbage(qsizetype size) {
  return QByteArray(size, '\x55');
}

QByteArray Database(const QByteArray& trackList, const QByteArray& playlistList = Mhlp({})) {
  return Mhbd({Mhsd(1, trackList), Mhsd(2, playlistList)});
}

// 64 MiB of zeros in about 64 KB.
const QByteArray& ZlibBomb() {
  static const QByteArray bomb = qCompress(QByteArray(64 << 20, '\0'), 9).mid(4);
  return bomb;
}

// 80,000 tracks of no data object, 258 bytes each, in a track section: 20 MB
// that compress to some 60 KB.
const QByteArray& MinimalTracks() {
  static const QByteArray sections = [] {
    const QByteArray track = Mhit({.Id = 1}, {}, 258);
    return Mhsd(1, Mhlt({track.repeated(80000)}, 80000));
  }();
  return sections;
}

QByteArray CompressedRoot(const QByteArray& zlib) {
  QByteArray header = Mhbd({});
  return Patched(header, 8, static_cast<std::int32_t>(header.size() + zlib.size())) + zlib;
}

// Tracks (ids 1 to 3), the podcast form of the playlists (type 3, its group
// item naming track 0) and then the playlists (type 2), as libgpod orders them.
QList<QByteArray> LibgpodOrderedSections() {
  return {Mhsd(1, Mhlt({Mhit({.Id = 1}, {Text(1, "One")}), Mhit({.Id = 2}, {Text(1, "Two")}),
                        Mhit({.Id = 3, .MediaType = 4}, {Text(1, "Episode")})})),
          Mhsd(3, Mhlp({Mhyp({.Master = true}, {Text(1, "Library")}, {Mhip(1), Mhip(2), Mhip(3)}),
                        Mhyp({.Podcast = 1}, {Text(1, "Podcasts")}, {Mhip(0), Mhip(3)})})),
          Mhsd(2, Mhlp({Mhyp({.Master = true}, {Text(1, "Library")}, {Mhip(1), Mhip(2), Mhip(3)}),
                        Mhyp({.Podcast = 1}, {Text(1, "Podcasts")}, {Mhip(3)})}))};
}

} // namespace

class MusicDbHostileTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;

private slots:
  void init() { _device = std::make_unique<TestDevice>(); }
  void cleanup() { _device.reset(); }

  void hostile_data();
  void hostile();
  void cutAtEachSectionBoundary_data();
  void cutAtEachSectionBoundary();
  void whatStandsWhereTheDatabaseShould_data();
  void whatStandsWhereTheDatabaseShould();
  void truncatedAtEveryByte_data();
  void truncatedAtEveryByte();
  void inflation_data();
  void inflation();
  void textLengthsTheRecordCannotHold_data();
  void textLengthsTheRecordCannotHold();
  void findingsOfOneKindInOneListAreToldOnce_data();
  void findingsOfOneKindInOneListAreToldOnce();
};

void MusicDbHostileTest::hostile_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("compressed");
  QTest::addColumn<int>("tracks");      // read
  QTest::addColumn<int>("maxRecords");  // of every kind, at most
  QTest::addColumn<QString>("finding"); // in the first damage
  const QByteArray track = Mhit({.Id = 1}, {Text(1, "T")});
  const QList<QByteArray> later{Mhit({.Id = 2}, {Text(1, "Two")}), Mhit({.Id = 3}, {Text(1, "Three")})};
  const int huge = 0x7FFFFFFF;
  const auto add = [](const char* name, const QByteArray& bytes, int tracks, int maxRecords,
                      const QString& finding, bool compressed = false) {
    QTest::newRow(name) << bytes << compressed << tracks << maxRecords << finding;
  };
  // A failed record stays in its list, once, and ends it.
  add("track count 0x7FFFFFFF in 2 KB", Database(Mhlt({track}, huge) + Garbage(2000)), 2, 8,
      R"(expected the identifier "mhit", found "UUUU")");
  // The track's total size says where the next one begins.
  add("data-object count 0x7FFFFFFF before later tracks",
      Database(Mhlt({Mhit({.Id = 1}, {Text(1, "T")}, 388, huge), later[0], later[1]})), 3, 10,
      "mhit: expected 2147483647 mhod records, found 1");
  add("text data size 0x7FFFFFF0 before later tracks",
      Database(Mhlt({Mhit({.Id = 1}, {Text(1, "T", 0, std::nullopt, 0x7FFFFFF0)}), later[0], later[1]})), 3,
      10, "expected a text of 2147483632 bytes, found 2 bytes left");
  add("playlist count 0x7FFFFFFF", Database(Mhlt({}), Mhlp({Mhyp({}, {}, {})}, huge) + Garbage(2000)), 0, 8,
      R"(expected the identifier "mhyp", found "UUUU")");
  add("item count 0x7FFFFFFF",
      Database(Mhlt({}), Mhlp({Mhyp({}, {}, {Mhip(1)}, 108, 0, huge) + Garbage(2000)})), 0, 8,
      "mhyp: expected 2147483647 mhip records, found 1");
  add("item data-object count 0x7FFFFFFF",
      Database(Mhlt({}), Mhlp({Mhyp({}, {}, {Mhip(1, {}, 76, huge) + Garbage(2000)})})), 0, 8,
      "mhip: expected 2147483647 mhod records, found 0");
  add("menu index count 0x7FFFFFFF",
      Database(Mhlt({Mhit({.Id = 1}, {MenuIndex(1, {1}, huge)})}) + Garbage(2000)), 1, 8,
      "mhod 52: expected 2147483647 entries, found 1");
  add("negative sizes",
      Database(Patched(Mhlt({Patched(track, 4, -1), track}), 4, -100)) + Mhsd(4, {}, 96, -100), 0, 8,
      "mhlt at offset");
  add("negative section size of a raw section", Mhbd({Mhsd(9, Garbage(64), 96, -5000)}), 0, 8,
      "expected a total size of at least its header's 96 bytes, found -5000");
  add("header size 0x7FFFFFFF of the root", Patched(Database(Mhlt({track})), 4, huge), 0, 0,
      "mhbd at offset 0: expected a header of 2147483647 bytes");
  add("header size 0x7FFFFFFF of a section", Mhbd({Patched(Mhsd(1, Mhlt({track})), 4, huge), Mhsd(2, {})}), 0,
      1, "mhsd at offset 104: expected a total size of at least its header's 2147483647 bytes");
  add("header size 0x7FFFFFFF of a track", Database(Mhlt({Patched(track, 4, huge), track})), 1, 3,
      "mhit at offset 292: expected a total size of at least its header's 2147483647 bytes");
  add("section size 0x7FFFFFFF of a raw section", Mhbd({Mhsd(4, Garbage(64), 96, huge), Mhsd(1, {})}), 0, 1,
      "mhsd at offset 104: expected a total size of 2147483647 bytes, found 256 bytes left");
  add("2 KB of zeros after the root", Mhbd({}) + QByteArray(2048, '\0'), 0, 1,
      R"(expected the identifier "mhsd", found "\x00\x00\x00\x00")");
  add("2 KB of garbage inside the track list", Database(Mhlt({track, Garbage(2048), track}, 3)), 2, 8,
      R"(expected the identifier "mhit", found "UUUU")");
  // Inflation stops at 100 times the compressed length.
  add("a 64 KB zlib bomb of zeros", CompressedRoot(ZlibBomb()), 0, 1, "the inflated data pass the limit of",
      true);
  add("a zlib bomb of 80,000 minimal tracks", CompressedRoot(qCompress(MinimalTracks(), 9).mid(4)), -1, 80000,
      "the inflated data pass the limit of", true);
  add("a truncated compressed block", Compressed(TypicalDatabase()).chopped(40), -1, 40,
      "mhbd at offset 0: expected a total size of", true);
  QByteArray damaged = Compressed(TypicalDatabase());
  for (qsizetype i = 160; i < 200; ++i)
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  add("a damaged compressed block", damaged, -1, 40, "damaged compressed data", true);
  add("a compressed block larger than the file", Patched(Compressed(TypicalDatabase()), 8, huge), 3, 40,
      "mhbd at offset 0: expected a total size of 2147483647 bytes", true);
  add("a compressed size smaller than the header", Patched(Compressed(TypicalDatabase()), 8, 10), 0, 0,
      "mhbd at offset 0: expected a total size of at least its header's 104 bytes, found 10", true);
  add("no compressed block", Mhbd({}), 0, 0, "the compressed data end before the stream does", true);
}

void MusicDbHostileTest::hostile() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, compressed);
  QFETCH(int, tracks);
  QFETCH(int, maxRecords);
  QFETCH(QString, finding);
  QLoggingCategory::setFilterRules(QStringLiteral("snapwick.musicdb.warning=false"));
  malloc_trim(0);
  const std::int64_t heapBefore = HeapInUse();
  const Tree tree = Parse(bytes, compressed);
  const std::int64_t heapGrowth = HeapInUse() - heapBefore;
  QLoggingCategory::setFilterRules({});
  if (tracks >= 0) QCOMPARE(tree.Tracks, static_cast<std::size_t>(tracks));
  QVERIFY2(tree.Records() <= static_cast<std::size_t>(maxRecords),
           qPrintable(QString::number(tree.Records())));
  QVERIFY2(tree.Damage.contains(finding), qPrintable(tree.Damage));
  // What the read builds is bounded by what it read: the file, or what
  // inflated from it (at most 100 times the compressed block).
  const std::int64_t read = compressed ? std::int64_t{100} * bytes.size() : bytes.size();
  if (!Sanitized()) QVERIFY2(heapGrowth < 4 * read + (1 << 20), qPrintable(QString::number(heapGrowth)));
}

void MusicDbHostileTest::cutAtEachSectionBoundary_data() {
  QTest::addColumn<int>("sections");         // kept whole before the cut
  QTest::addColumn<int>("status");           // of musicdb_dump
  QTest::addColumn<QByteArray>("playlists"); // the dump's names and items, in order
  QTest::addColumn<QByteArray>("damage");    // on standard error
  const QByteArray cut = "the music database is damaged: mhbd at offset 0: expected a total size of";
  QTest::newRow("after the root's header")
      << 0 << 1 << QByteArray() << QByteArray("no music database could be read");
  QTest::newRow("after the tracks") << 1 << 2 << QByteArray() << cut;
  // The second form stands in for the first only in a whole database.
  QTest::newRow("after the podcast form") << 2 << 2 << QByteArray() << cut;
  QTest::newRow("whole") << 3 << 0 << QByteArray(R"("Library" [1,2,3] "Podcasts" [3])") << QByteArray();
}

// A plain database cut where one of its sections begins, its root still
// saying how long the whole was: through the dump, as a user meets it. (A cut
// compressed file is cut inside its block, which inflation tells; see hostile.)
void MusicDbHostileTest::cutAtEachSectionBoundary() {
  QFETCH(int, sections);
  QFETCH(QByteArray, damage);
  const QList<QByteArray> all = LibgpodOrderedSections();
  const QByteArray whole = Mhbd(all);
  const QByteArray cut = whole.left(Mhbd({}).size() + Join(all.mid(0, sections)).size());
  QVERIFY(WriteMusicFiles(_device->root, {{"iTunesDB", cut}}));
  const DumpRun run = Dump({_device->root});
  QCOMPARE(run.Status, Column<int>("status"));
  if (damage.isEmpty())
    QVERIFY2(run.Err.isEmpty(), run.Err.constData());
  else
    QVERIFY2(run.Err.contains(damage), run.Err.constData());
  QCOMPARE(PlaylistsOf(run.Out), Column<QByteArray>("playlists"));
}

void MusicDbHostileTest::whatStandsWhereTheDatabaseShould_data() {
  QTest::addColumn<QString>("compressed"); // what stands under "iTunesCDB": a kind of file, or "" for nothing
  QTest::addColumn<QString>("plain");      // the same for "iTunesDB"
  QTest::addColumn<QString>("volume");     // the name of the volume's mount folder
  QTest::addColumn<int>("tracks");
  // In the program log; files are named by their paths on the computer, "{root}" the volume's folder.
  QTest::addColumn<QString>("message");
  QTest::newRow("a pipe named iTunesCDB beside a good iTunesDB")
      << "pipe"
      << "good"
      << "IPOD" << 3 << R"("{root}/ipod_control/iTunes/iTunesCDB" is a named pipe)";
  QTest::newRow("a folder named iTunesCDB beside a good iTunesDB")
      << "folder"
      << "good"
      << "IPOD" << 3 << R"("{root}/ipod_control/iTunes/iTunesCDB" is a folder)";
  QTest::newRow("an empty iTunesCDB beside a good iTunesDB")
      << "empty"
      << "good"
      << "IPOD" << 3
      << R"("{root}/ipod_control/iTunes/iTunesCDB" is empty. The music database is read from )"
         R"("{root}/ipod_control/iTunes/iTunesDB".)";
  QTest::newRow("an iTunesCDB too short for a header beside a good iTunesDB")
      << "short"
      << "good"
      << "IPOD" << 3 << R"("{root}/ipod_control/iTunes/iTunesCDB" holds 20 bytes, fewer than the 50)";
  QTest::newRow("an empty iTunesCDB beside an empty iTunesDB") << "empty"
                                                               << "empty"
                                                               << "IPOD" << 0 << "";
  QTest::newRow("a pipe named iTunesCDB alone") << "pipe"
                                                << ""
                                                << "IPOD" << 0 << "is a named pipe";
  QTest::newRow("a pipe named iTunesDB") << ""
                                         << "pipe"
                                         << "IPOD" << 0 << "is a named pipe";
  QTest::newRow("a mount folder whose name holds \":\"") << "good"
                                                         << ""
                                                         << "My:Pod" << 3 << "";
}

void MusicDbHostileTest::whatStandsWhereTheDatabaseShould() {
  QFETCH(QString, volume);
  QFETCH(QString, message);
  _device.reset(); // one stand-in application at a time
  _device = std::make_unique<TestDevice>(volume);
  message.replace(QLatin1String("{root}"), _device->root);
  QVERIFY(WriteMusicFiles(_device->root, {}));
  const QString folder = _device->root + "/iPod_Control/iTunes/";
  for (const auto& [name, kind] : {std::pair{QStringLiteral("iTunesCDB"), Column<QString>("compressed")},
                                   std::pair{QStringLiteral("iTunesDB"), Column<QString>("plain")}}) {
    if (kind == "good")
      QVERIFY(WriteMusicFiles(
          _device->root, {{name, name == "iTunesCDB" ? Compressed(TypicalDatabase()) : TypicalDatabase()}}));
    if (kind == "empty") QVERIFY(WriteMusicFiles(_device->root, {{name, {}}}));
    if (kind == "short")
      QVERIFY(WriteMusicFiles(_device->root, {{name, Compressed(TypicalDatabase()).left(20)}}));
    if (kind == "pipe") QCOMPARE(::mkfifo(QFile::encodeName(folder + name).constData(), 0600), 0);
    if (kind == "folder") QVERIFY(QDir().mkpath(folder + name));
  }
  if (!message.isEmpty())
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QRegularExpression::escape(message)));
  const auto device = _device->Load();
  device->ParseMusicDB = true;
  device->Refresh(); // nothing waits on a pipe
  QCOMPARE(device->Tracks()->ReturnAllTracks().size(), static_cast<std::size_t>(Column<int>("tracks")));
  QVERIFY(!device->iTunesDB()->Damage().Any());
}

void MusicDbHostileTest::truncatedAtEveryByte_data() {
  QTest::addColumn<bool>("compressed");
  QTest::newRow("plain") << false;
  QTest::newRow("compressed") << true;
}

void MusicDbHostileTest::truncatedAtEveryByte() {
  QFETCH(bool, compressed);
  const QByteArray whole = compressed ? Compressed(TypicalDatabase()) : TypicalDatabase();
  const Tree complete = Parse(whole, compressed);
  QCOMPARE(complete.Damage, QString());
  QCOMPARE(complete.Tracks, 3u);
  QCOMPARE(complete.Items, 7u);
  QLoggingCategory::setFilterRules(QStringLiteral("snapwick.musicdb.warning=false"));
  for (qsizetype size = 0; size < whole.size(); ++size) {
    const Tree cut = Parse(whole.left(size), compressed);
    // A cut never makes more of anything than the whole database has.
    QVERIFY2(cut.Tracks <= complete.Tracks && cut.Items <= complete.Items &&
                 cut.Sections <= complete.Sections + 1,
             qPrintable(QString::number(size)));
  }
  QLoggingCategory::setFilterRules({});
}

void MusicDbHostileTest::inflation_data() {
  QTest::addColumn<QByteArray>("zlib");
  QTest::addColumn<qint64>("limit");
  QTest::addColumn<QByteArray>("source");
  QTest::addColumn<bool>("whole");
  QTest::addColumn<QString>("problem");
  const QByteArray text = QByteArray("music database ").repeated(1000);
  const QByteArray zlib = qCompress(text).mid(4);
  const QByteArray zeros(1 << 20, '\0');
  QTest::newRow("whole") << zlib << qint64(1 << 20) << text << true << "";
  QTest::newRow("exactly at the limit") << zlib << qint64(text.size()) << text << true << "";
  QTest::newRow("past the limit keeps the limit")
      << zlib << qint64(4000) << text.left(4000) << true << "limit of 4000";
  QTest::newRow("cut keeps what came")
      << zlib.left(zlib.size() / 2) << qint64(1 << 20) << text << false << "end before the stream does";
  QTest::newRow("not zlib") << QByteArray("plainly not a zlib stream") << qint64(1 << 20) << QByteArray()
                            << true << "damaged compressed data at byte";
  QTest::newRow("nothing") << QByteArray() << qint64(1 << 20) << QByteArray() << true
                           << "end before the stream does";
  QTest::newRow("bomb under a small limit")
      << ZlibBomb() << qint64(1 << 20) << zeros << true << "limit of 1048576";
}

void MusicDbHostileTest::inflation() {
  QFETCH(QByteArray, zlib);
  QFETCH(qint64, limit);
  QFETCH(QByteArray, source);
  QFETCH(bool, whole);
  QFETCH(QString, problem);
  const ZlibBlock::Inflated inflated = ZlibBlock::Inflate(zlib, limit);
  if (problem.isEmpty())
    QVERIFY2(inflated.Problem.isEmpty(), qPrintable(inflated.Problem));
  else
    QVERIFY2(inflated.Problem.contains(problem), qPrintable(inflated.Problem));
  if (whole) {
    QCOMPARE(inflated.Bytes, source);
  } else {
    QVERIFY(!inflated.Bytes.isEmpty());
    QVERIFY(source.startsWith(inflated.Bytes));
  }
}

// The data size of a text, whatever sign its writer meant: a size the object
// cannot hold is damage, and the text is what the object holds.
void MusicDbHostileTest::textLengthsTheRecordCannotHold_data() {
  AddTextLengthRows(24 + 16);
}

void MusicDbHostileTest::textLengthsTheRecordCannotHold() {
  QFETCH(uint, length);
  QFETCH(int, beyondText);
  const QString title = QStringLiteral("Title");
  const auto field = static_cast<std::uint32_t>(length ? length : 2 * title.size() + beyondText);
  const Tree tree = Parse(
      Database(Mhlt({Mhit({.Id = 1}, {Text(1, title, 0, std::nullopt, static_cast<std::int32_t>(field))}),
                     Mhit({.Id = 2}, {Text(1, "Two")})})),
      false);
  QCOMPARE(tree.Titles, QStringList({title, "Two"}));
  const bool damaged = length != 0 || beyondText != 0;
  QCOMPARE(tree.Findings, damaged ? 1 : 0);
  QCOMPARE(tree.Damage,
           damaged ? QStringLiteral("mhod at offset %1: expected a text of %2 bytes, found %3 bytes left")
                         .arg(Mhbd({}).size() + Mhsd(1, {}).size() + Mhlt({}).size() + 388)
                         .arg(field)
                         .arg(2 * title.size())
                   : QString());
}

// Findings of one kind in one list are put into words once: the first, with
// how many like it followed in its list. Every finding counts, in a plain and
// in a compressed database.
void MusicDbHostileTest::findingsOfOneKindInOneListAreToldOnce_data() {
  QTest::addColumn<QList<int>>("cutObjects"); // in each track
  QTest::addColumn<bool>("compressed");
  QTest::addColumn<int>("alike"); // told with the first finding
  QTest::newRow("1000 in one track") << QList<int>{1000} << false << 999;
  QTest::newRow("1000 in one track, compressed") << QList<int>{1000} << true << 999;
  QTest::newRow("one in each of two tracks") << QList<int>{1, 1} << false << 0;
  QTest::newRow("300 and 200 in two tracks") << QList<int>{300, 200} << false << 299;
}

void MusicDbHostileTest::findingsOfOneKindInOneListAreToldOnce() {
  QFETCH(QList<int>, cutObjects);
  QFETCH(bool, compressed);
  QFETCH(int, alike);
  // Text objects that end with their headers, before their fields; each its
  // own word at offset 16, so that no two are alike but for their kind.
  const QByteArray cut = RawObject(1, {}, 24, 24);
  QList<QByteArray> tracks;
  int findings = 0;
  for (int objects : cutObjects) {
    QList<QByteArray> cuts;
    for (int i = 0; i < objects; ++i)
      cuts << Patched(cut, 16, findings + i);
    tracks << Mhit({.Id = int(tracks.size()) + 1}, cuts);
    findings += objects;
  }
  tracks << Mhit({.Id = 9}, {Text(1, "Whole")});
  const QByteArray plain = Database(Mhlt(tracks));
  const Tree tree = Parse(compressed ? Compressed(plain) : plain, compressed);
  QCOMPARE(tree.Tracks, std::size_t(tracks.size()));
  // The inflated sections are read as data of their own, after the root's header.
  const qsizetype at = plain.indexOf(cut) - (compressed ? Mhbd({}).size() : 0);
  QString first = QStringLiteral("mhod at offset %1: expected its contents to end within its 24 bytes, found "
                                 "them cut off at offset %2")
                      .arg(at)
                      .arg(at + 24);
  if (alike) first += QStringLiteral("; %1 more like it followed in the same list").arg(alike);
  QCOMPARE(tree.Damage, compressed ? QStringLiteral("in the inflated sections: ") + first : first);
  QCOMPARE(tree.Findings, findings);
  // Every object is there to be asked for, however few words its list keeps.
  QCOMPARE(tree.Objects, std::size_t(findings + 1));
}

QTEST_GUILESS_MAIN(MusicDbHostileTest)
#include "MusicDbHostileTest.moc"
