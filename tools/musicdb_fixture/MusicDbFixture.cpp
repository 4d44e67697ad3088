/*
 * Builds music databases byte by byte for tests. Each builder hands Record a four-character tag, a
 * header size, its header fields and a body of records that were already built, so a database is
 * put together from the inside out: text and other data objects go into tracks and playlist items,
 * tracks go into a track list, items go into playlists, lists go into sections, and sections go
 * into the root. Optional counts and sizes replace the values worked out from the arguments, so a
 * test can write records that contradict themselves. Compressed and WriteMusicFiles then work on
 * the finished bytes.
 */
#include "MusicDbFixture.h"

#include <QDir>
#include <QtEndian>

namespace MusicDbFixture {

using PhotoDbFixture::Record;
using PhotoDbFixture::Utf16;

namespace {

QByteArray Object(std::int32_t type, const QByteArray& body, std::int32_t headerSize,
                  std::optional<std::int32_t> sectionSize) {
  // The three header fields are the object type followed by two zero words. The body starts after
  // the header.
  return Record("mhod", headerSize, Bytes().I32(type).I32(0).I32(0), body, sectionSize);
}

QByteArray TextObject(std::int32_t type, const QByteArray& utf16, std::int32_t rest,
                      std::optional<std::int32_t> sectionSize, std::optional<std::int32_t> dataSize,
                      std::int32_t headerSize) {
  Bytes body;
  // The first 1 is the position. The length is the UTF-16 byte count unless dataSize replaces it:
  // "One" gives 6, and a larger dataSize claims bytes that are not there.
  body.I32(1).I32(dataSize.value_or(static_cast<std::int32_t>(utf16.size()))).I32(1).I32(0);
  // The `rest` padding follows the text, so the record holds it but the length field does not
  // count it.
  body.Raw(utf16).Raw(QByteArray(rest, '\0'));
  return Object(type, body, headerSize, sectionSize);
}

// The fields of a track header from offset 12 to 258, then zeros up to 352
// and the artwork id.
QByteArray TrackHeaderFields(const TrackFields& f, std::int32_t dataObjects) {
  Bytes b;
  // The order of these writes sets every offset: the data-object count lands at offset 12, and
  // adding or dropping a field moves every field after it.
  b.I32(dataObjects).I32(f.Id).I32(1).I32(0).U16(0).U8(0).U8(f.Rating);
  b.U32(f.Modified).U32(f.Size).U32(f.LengthMs).U32(f.TrackNumber).U32(12).U32(f.Year).U32(f.Bitrate);
  b.U32(f.SampleRate).I32(0).Raw(QByteArray(12, '\0')).I32(f.PlayCount).I32(0).U32(f.Played);
  b.U32(f.DiscNumber).U32(2).I32(0).U32(f.Added).U32(0).I64(0x1122334455667788).U8(1).U8(0).U16(120).U16(0);
  b.Raw(QByteArray(38, '\0'))
      .U8(0)
      .U8(0)
      .U8(1)
      .U8(f.MediaType & 4 ? 1 : 0)
      .I64(0x0102030405060708)
      .U8(0)
      .U8(0);
  b.Raw(QByteArray(30, '\0')).I32(f.MediaType).Raw(QByteArray(44, '\0')).U16(0);
  // The fields so far fill offsets 12 to 258, and these 94 zeros put the artwork id at 352. The
  // whole run of fields is 344 bytes and ends at offset 356.
  b.Raw(QByteArray(352 - 258, '\0')).U32(f.ArtworkId);
  return b;
}

} // namespace

QByteArray Text(std::int32_t type, const QString& text, std::int32_t rest,
                std::optional<std::int32_t> sectionSize, std::optional<std::int32_t> dataSize,
                std::int32_t headerSize) {
  return TextObject(type, Utf16(text), rest, sectionSize, dataSize, headerSize);
}

QByteArray TextBytes(std::int32_t type, const QByteArray& utf16, std::int32_t rest) {
  return TextObject(type, utf16, rest, std::nullopt, std::nullopt, 24);
}

QByteArray MenuIndex(std::int32_t indexType, const QList<std::int32_t>& entries,
                     std::optional<std::int32_t> count) {
  Bytes body;
  // The 40 zero bytes come before the entries. A `count` that differs from the number of entries
  // is written as given.
  body.I32(indexType)
      .I32(count.value_or(static_cast<std::int32_t>(entries.size())))
      .Raw(QByteArray(40, '\0'));
  for (const std::int32_t entry : entries)
    body.I32(entry);
  return Object(52, body, 24, std::nullopt);
}

QByteArray Position(std::int32_t position, std::int32_t restBytes, bool withBody) {
  if (!withBody) return Object(100, {}, 24, std::nullopt);
  // With the default restBytes of 16, the body is 20 bytes: the position followed by zeros.
  return Object(100, Bytes().I32(position).Raw(QByteArray(restBytes, '\0')), 24, std::nullopt);
}

QByteArray RawObject(std::int32_t type, const QByteArray& body, std::int32_t headerSize,
                     std::optional<std::int32_t> sectionSize) {
  return Object(type, body, headerSize, sectionSize);
}

QByteArray Mhit(const TrackFields& fields, const QList<QByteArray>& dataObjects, std::int32_t headerSize,
                std::optional<std::int32_t> count) {
  QByteArray header =
      TrackHeaderFields(fields, count.value_or(static_cast<std::int32_t>(dataObjects.size())));
  // With the default 388, the cut is at 376 bytes, which keeps all 344. With 156, the cut is at
  // 144, so the header ends at offset 156 and drops the artwork id. The max keeps a size below 12
  // from giving a negative length.
  header.truncate(std::max(0, headerSize - 12)); // a shorter header ends where its size says
  return Record("mhit", headerSize, header, Join(dataObjects));
}

QByteArray Mhlt(const QList<QByteArray>& tracks, std::optional<std::int32_t> count, std::int32_t headerSize) {
  // In the list records, Record's last argument carries the child count.
  return Record("mhlt", headerSize, {}, Join(tracks),
                count.value_or(static_cast<std::int32_t>(tracks.size())));
}

QByteArray Mhip(std::int32_t trackId, const QList<QByteArray>& dataObjects, std::int32_t headerSize,
                std::optional<std::int32_t> count) {
  Bytes f;
  f.I32(count.value_or(static_cast<std::int32_t>(dataObjects.size())))
      .I32(0)
      .I32(0)
      .I32(trackId)
      .I32(0)
      .I32(0);
  return Record("mhip", headerSize, f, Join(dataObjects));
}

QByteArray Mhyp(const PlaylistFields& fields, const QList<QByteArray>& dataObjects,
                const QList<QByteArray>& items, std::int32_t headerSize,
                std::optional<std::int32_t> objectCount, std::optional<std::int32_t> itemCount) {
  Bytes f;
  f.I32(objectCount.value_or(static_cast<std::int32_t>(dataObjects.size())));
  f.I32(itemCount.value_or(static_cast<std::int32_t>(items.size())));
  // Master takes a single byte, and the id is written as 64 bits.
  f.U8(fields.Master ? 1 : 0).U8(0).U16(0).I32(0).I64(static_cast<std::int64_t>(fields.Id)).I32(0);
  f.U16(1).U16(static_cast<std::uint16_t>(fields.Podcast)).I32(0);
  // The data objects come before the items, and each group's count was written on its own.
  return Record("mhyp", headerSize, f, Join(dataObjects) + Join(items));
}

QByteArray Mhlp(const QList<QByteArray>& playlists, std::optional<std::int32_t> count,
                std::int32_t headerSize) {
  return Record("mhlp", headerSize, {}, Join(playlists),
                count.value_or(static_cast<std::int32_t>(playlists.size())));
}

QByteArray Mhsd(std::int32_t type, const QByteArray& body, std::int32_t headerSize,
                std::optional<std::int32_t> sectionSize) {
  return Record("mhsd", headerSize, Bytes().I32(type), body, sectionSize);
}

QByteArray Mhbd(const QList<QByteArray>& sections, std::int32_t version, std::int32_t headerSize) {
  Bytes f;
  // The section count always comes from `sections`, and the fixed patterns after it are fixture
  // values.
  f.I32(1).I32(version).I32(static_cast<std::int32_t>(sections.size())).I64(0x0A0B0C0D0E0F1011);
  f.Raw(QByteArray(16, '\x5A')).U16(1);
  return Record("mhbd", headerSize, f, Join(sections));
}

QByteArray Compressed(const QByteArray& plainDatabase) {
  // The header size is read at offset 4 and the total size is rewritten at offset 8, so the input
  // needs at least 12 bytes.
  const auto headerSize = qFromLittleEndian<std::int32_t>(plainDatabase.constData() + 4);
  QByteArray header = plainDatabase.left(headerSize);
  // qCompress puts a 4-byte length in front of its stream; cutting it leaves bare zlib.
  const QByteArray zlib = qCompress(plainDatabase.mid(headerSize)).mid(4); // less Qt's length prefix
  // A 104-byte header followed by 500 compressed bytes gives a total of 604.
  qToLittleEndian(static_cast<std::int32_t>(header.size() + zlib.size()), header.data() + 8);
  return header + zlib;
}

QByteArray TypicalDatabase() {
  const QByteArray tracks = Mhlt({
      Mhit({.Id = 5, .Rating = 60, .Added = 3345148800u, .Size = 4000, .LengthMs = 215000, .Year = 2009},
           {Text(1, QStringLiteral("One")), Text(2, QStringLiteral(":Music:F00:one.mp3")),
            Text(3, QStringLiteral("First")), Text(4, QStringLiteral("Band"))}),
      Mhit({.Id = 7, .Rating = 100},
           {Text(1, QStringLiteral("Two")), Text(2, QStringLiteral(":Music:F01:two.mp3"))}),
      Mhit({.Id = 9, .MediaType = 4}, {Text(1, QStringLiteral("Three"))}),
  });
  const QByteArray playlists = Mhlp({
      Mhyp({.Id = 1, .Master = true}, {Text(1, QStringLiteral("Library"))},
           {Mhip(5, {Position(0)}), Mhip(7, {Position(1)}), Mhip(9, {Position(2)})}),
      Mhyp({.Id = 2}, {Text(1, QStringLiteral("Mix")), MenuIndex(3, {1, 0})},
           {Mhip(7), Mhip(5), Mhip(7), Mhip(11)}),
  });
  return Mhbd({Mhsd(1, tracks), Mhsd(2, playlists)});
}

QByteArray LargeDatabase(int tracks, int playlists) {
  QList<QByteArray> records;
  QList<QByteArray> masterItems;
  // The list has at least one entry, so `i % shared.size()` never divides by zero. With no
  // playlists, that single list fills up but is never used.
  QList<QList<QByteArray>> shared(std::max(playlists, 1));
  for (int i = 0; i < tracks; ++i) {
    const std::int32_t id = 100 + i;
    // Ratings cycle through 0, 20, … 100, and the added times go up by one second per track.
    records << Mhit({.Id = id, .Rating = static_cast<std::uint8_t>(i % 6 * 20), .Added = 3345148800u + i},
                    {Text(1, QStringLiteral("Track %1").arg(i)),
                     Text(2, QStringLiteral(":iPod_Control:Music:F%1:T%2.mp3").arg(i % 50).arg(i)),
                     Text(3, QStringLiteral("Album %1").arg(i / 12)),
                     Text(4, QStringLiteral("Artist %1").arg(i % 400))});
    masterItems << Mhip(id, {Position(i)});
    // Tracks are dealt out in turn: with 3 playlists, track i goes to playlist i % 3.
    shared[i % shared.size()] << Mhip(id, {Position(i)});
  }
  QList<QByteArray> lists{Mhyp({.Id = 1, .Master = true}, {Text(1, QStringLiteral("Library"))}, masterItems)};
  for (int p = 0; p < playlists; ++p)
    lists << Mhyp({.Id = 10u + p}, {Text(1, QStringLiteral("Playlist %1").arg(p))}, shared[p]);
  return Mhbd({Mhsd(1, Mhlt(records)), Mhsd(2, Mhlp(lists))});
}

bool WriteMusicFiles(const QString& root, const QMap<QString, QByteArray>& files) {
  const QString folder = root + QStringLiteral("/iPod_Control/iTunes");
  // mkpath also succeeds when the folder is already there.
  if (!QDir().mkpath(folder)) return false;
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    QFile file(folder + QLatin1Char('/') + it.key());
    // A short write counts as a failure. The loop stops at the first failure, and the files
    // written before it stay.
    if (!file.open(QIODevice::WriteOnly) || file.write(*it) != it->size()) return false;
  }
  return true;
}

} // namespace MusicDbFixture
