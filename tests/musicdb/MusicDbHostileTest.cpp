// Hostile music databases: counts and sizes far beyond the data, truncation at
// every byte, compressed blocks that are damaged, cut or inflate without end.
// Each must end quickly with what could be read and a number of objects bounded
// by the data, never by what the file claims.
#include "MusicRecordReading.h"
#include "TestDevice.h"

#include <DatabaseStream.h>
#include <ListContainerHeader.h>
#include <MusicDbFixture.h>
#include <Playlist.h>
#include <PlaylistItem.h>
#include <PlaylistList.h>
#include <QLoggingCategory>
#include <Track.h>
#include <TrackList.h>
#include <TrackListContainer.h>
#include <ZlibBlock.h>
#include <iTunesCDBRoot.h>

using namespace MusicDbFixture;

namespace {

struct Tree {
  std::size_t Sections = 0, Tracks = 0, Playlists = 0, Items = 0, Objects = 0;
  QString Damage; // the first finding of the read
  std::size_t Records() const { return Sections + Tracks + Playlists + Items + Objects; }
};

// Reads a whole database from bytes and counts every object the tree holds.
Tree Parse(const QByteArray& bytes, bool compressed) {
  std::shared_ptr<iTunesDBRoot> root =
      compressed ? std::make_shared<iTunesCDBRoot>() : std::make_shared<iTunesDBRoot>();
  DatabaseStream stream(bytes); // as the database read gives it: damage is noted
  root->Read(nullptr, stream);
  stream.NoteEndInsideRecord(); // as the database read does
  Tree tree;
  tree.Damage = stream.Damage.First();
  tree.Sections = root->ChildSections().size();
  std::shared_ptr<TrackList> tracks;
  if (const auto section = root->GetChildSection(GlobalEnums::MHSDSectionType::Tracks))
    if (const auto body = std::dynamic_pointer_cast<TrackListContainer>(section->GetListContainer()))
      tracks = body->GetTrackList();
  if (tracks)
    for (const auto& track : tracks->ReturnAllTracks()) {
      ++tree.Tracks;
      tree.Objects += track->DataObjects().size();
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

QByteArray CompressedRoot(const QByteArray& zlib) {
  QByteArray header = Mhbd({});
  return Patched(header, 8, static_cast<std::int32_t>(header.size() + zlib.size())) + zlib;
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
  void truncatedAtEveryByte_data();
  void truncatedAtEveryByte();
  void inflation_data();
  void inflation();
};

void MusicDbHostileTest::hostile_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("compressed");
  QTest::addColumn<int>("maxRecords");
  const QByteArray track = Mhit({.Id = 1}, {Text(1, "T")});
  const int huge = 0x7FFFFFFF;
  const auto add = [](const char* name, const QByteArray& bytes, int maxRecords, bool compressed = false) {
    QTest::newRow(name) << bytes << compressed << maxRecords;
  };
  add("track count 0x7FFFFFFF in 2 KB", Database(Mhlt({track}, huge) + Garbage(2000)), 8);
  add("data-object count 0x7FFFFFFF",
      Database(Mhlt({Mhit({.Id = 1}, {Text(1, "T")}, 388, huge) + Garbage(2000)})), 8);
  add("playlist count 0x7FFFFFFF", Database(Mhlt({}), Mhlp({Mhyp({}, {}, {})}, huge) + Garbage(2000)), 8);
  add("item count 0x7FFFFFFF",
      Database(Mhlt({}), Mhlp({Mhyp({}, {}, {Mhip(1)}, 108, 0, huge) + Garbage(2000)})), 8);
  add("item data-object count 0x7FFFFFFF",
      Database(Mhlt({}), Mhlp({Mhyp({}, {}, {Mhip(1, {}, 76, huge) + Garbage(2000)})})), 8);
  add("menu index count 0x7FFFFFFF",
      Database(Mhlt({Mhit({.Id = 1}, {MenuIndex(1, {1}, huge)})}) + Garbage(2000)), 8);
  add("data size 0x7FFFFFF0", Database(Mhlt({Mhit({.Id = 1}, {Text(1, "T", 0, std::nullopt, 0x7FFFFFF0)})})),
      8);
  add("negative sizes",
      Database(Patched(Mhlt({Patched(track, 4, -1), track}), 4, -100)) + Mhsd(4, {}, 96, -100), 8);
  add("negative section size of a raw section", Mhbd({Mhsd(9, Garbage(64), 96, -5000)}), 8);
  add("header size 0x7FFFFFFF of the root", Patched(Database(Mhlt({track})), 4, huge), 0);
  add("header size 0x7FFFFFFF of a section", Mhbd({Patched(Mhsd(1, Mhlt({track})), 4, huge), Mhsd(2, {})}),
      1);
  add("header size 0x7FFFFFFF of a track", Database(Mhlt({Patched(track, 4, huge), track})), 3);
  add("section size 0x7FFFFFFF of a raw section", Mhbd({Mhsd(4, Garbage(64), 96, huge), Mhsd(1, {})}), 1);
  add("2 KB of zeros after the root", Mhbd({}) + QByteArray(2048, '\0'), 1);
  add("2 KB of garbage inside the track list", Database(Mhlt({track, Garbage(2048), track}, 3)), 8);
  add("a 64 KB zlib bomb", CompressedRoot(ZlibBomb()), 1, true);
  add("a truncated compressed block", Compressed(TypicalDatabase()).chopped(40), 40, true);
  QByteArray damaged = Compressed(TypicalDatabase());
  for (qsizetype i = 160; i < 200; ++i)
    damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  add("a damaged compressed block", damaged, 40, true);
  add("a compressed block larger than the file", Patched(Compressed(TypicalDatabase()), 8, huge), 40, true);
  add("a compressed size smaller than the header", Patched(Compressed(TypicalDatabase()), 8, 10), 0, true);
  add("no compressed block", Mhbd({}), 0, true);
}

void MusicDbHostileTest::hostile() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, compressed);
  QFETCH(int, maxRecords);
  QLoggingCategory::setFilterRules(QStringLiteral("snapwick.musicdb.warning=false"));
  const Tree tree = Parse(bytes, compressed);
  QLoggingCategory::setFilterRules({});
  QVERIFY2(tree.Records() <= static_cast<std::size_t>(maxRecords),
           qPrintable(QString::number(tree.Records())));
  QVERIFY2(!tree.Damage.isEmpty(), "the damage went unnoticed");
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

QTEST_GUILESS_MAIN(MusicDbHostileTest)
#include "MusicDbHostileTest.moc"
