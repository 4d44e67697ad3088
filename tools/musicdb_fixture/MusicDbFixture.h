#pragma once
// Byte-level writer of music databases for tests, fuzz seeds and benchmarks:
// what libgpod cannot write (hostile sizes and counts, odd section orders, raw
// section bodies, header sizes of every generation). Little-endian records;
// headers are padded with zero bytes to the size asked for.

#include <PhotoDbFixture.h>
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <optional>

namespace MusicDbFixture {

using PhotoDbFixture::Bytes;
using PhotoDbFixture::Join;

// A text data object of `type`: position 1, the UTF-16 text, `rest` zero bytes
// after it. `sectionSize` and `dataSize` override what the record says.
QByteArray Text(std::int32_t type, const QString& text, std::int32_t rest = 0,
                std::optional<std::int32_t> sectionSize = std::nullopt,
                std::optional<std::int32_t> dataSize = std::nullopt, std::int32_t headerSize = 24);
// The same around raw text bytes (an odd count, a byte-order mark).
QByteArray TextBytes(std::int32_t type, const QByteArray& utf16, std::int32_t rest = 0);
QByteArray MenuIndex(std::int32_t indexType, const QList<std::int32_t>& entries,
                     std::optional<std::int32_t> count = std::nullopt);
// A playlist-position object; `withBody` false makes its section size its header size.
QByteArray Position(std::int32_t position, std::int32_t restBytes = 16, bool withBody = true);
// A data object of any type around a raw body.
QByteArray RawObject(std::int32_t type, const QByteArray& body, std::int32_t headerSize = 24,
                     std::optional<std::int32_t> sectionSize = std::nullopt);

struct TrackFields {
  std::int32_t Id = 0;
  std::int32_t MediaType = 1;
  std::uint8_t Rating = 0;
  std::uint32_t Added = 0, Modified = 0, Played = 0;
  std::uint32_t Size = 0, LengthMs = 0, TrackNumber = 0, DiscNumber = 0, Year = 0;
  std::int32_t PlayCount = 0;
  std::uint32_t Bitrate = 0, SampleRate = 0;
  std::uint32_t ArtworkId = 0; // at offset 352 when the header reaches past it
};
QByteArray Mhit(const TrackFields& fields, const QList<QByteArray>& dataObjects,
                std::int32_t headerSize = 388, std::optional<std::int32_t> count = std::nullopt);
QByteArray Mhlt(const QList<QByteArray>& tracks, std::optional<std::int32_t> count = std::nullopt,
                std::int32_t headerSize = 92);
QByteArray Mhip(std::int32_t trackId, const QList<QByteArray>& dataObjects = {}, std::int32_t headerSize = 76,
                std::optional<std::int32_t> count = std::nullopt);

struct PlaylistFields {
  std::uint64_t Id = 0;
  bool Master = false;
  std::int16_t Podcast = 0;
};
QByteArray Mhyp(const PlaylistFields& fields, const QList<QByteArray>& dataObjects,
                const QList<QByteArray>& items, std::int32_t headerSize = 108,
                std::optional<std::int32_t> objectCount = std::nullopt,
                std::optional<std::int32_t> itemCount = std::nullopt);
QByteArray Mhlp(const QList<QByteArray>& playlists, std::optional<std::int32_t> count = std::nullopt,
                std::int32_t headerSize = 92);
QByteArray Mhsd(std::int32_t type, const QByteArray& body, std::int32_t headerSize = 96,
                std::optional<std::int32_t> sectionSize = std::nullopt);
QByteArray Mhbd(const QList<QByteArray>& sections, std::int32_t version = 0x30,
                std::int32_t headerSize = 104);
// The compressed form of a plain database: its root header, then everything
// after it as one zlib stream; the root's total size counts the compressed bytes.
QByteArray Compressed(const QByteArray& plainDatabase);

// Tracks 5 ("One", album "First"), 7 ("Two", no album) and 9 ("Three", a
// podcast); the master playlist "Library" (5, 7, 9) and "Mix" (7, 5, 7, 11).
QByteArray TypicalDatabase();
// `tracks` tracks with ids from 100 and four texts each, a master playlist of
// all of them and `playlists` playlists sharing them out.
QByteArray LargeDatabase(int tracks, int playlists);

// Writes the given files into <root>/iPod_Control/iTunes/.
bool WriteMusicFiles(const QString& root, const QMap<QString, QByteArray>& files);

} // namespace MusicDbFixture
