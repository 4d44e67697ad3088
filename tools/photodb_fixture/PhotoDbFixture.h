#pragma once
// Byte-level writer of photo databases for tests: what libgpod cannot write
// (hostile sizes and counts, odd section orders, unknown sections and data
// objects, string padding). Every record is little-endian; a header is padded
// with zero bytes to the header size asked for.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <cstdint>
#include <optional>

namespace PhotoDbFixture {

// Little-endian appenders.
class Bytes {
public:
  Bytes& U8(std::uint8_t v);
  Bytes& U16(std::uint16_t v);
  Bytes& U32(std::uint32_t v);
  Bytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
  Bytes& I64(std::int64_t v);
  Bytes& Raw(const QByteArray& b);
  const QByteArray& Data() const { return _data; }
  operator QByteArray() const { return _data; }

private:
  QByteArray _data;
};

// id, header size, word at offset 8 (default: header size + children), the
// fields from offset 12 (zero-padded to the header size), then the children.
QByteArray Record(const char* id, std::int32_t headerSize, const QByteArray& fieldsFrom12,
                  const QByteArray& children, std::optional<std::int32_t> word8 = std::nullopt);
QByteArray Join(const QList<QByteArray>& parts);

QByteArray Mhfd(const QList<QByteArray>& sections, std::optional<std::int32_t> count = std::nullopt,
                std::int32_t headerSize = 132);
QByteArray Mhsd(std::int32_t type, const QByteArray& body, std::int32_t headerSize = 96);
QByteArray Mhli(const QList<QByteArray>& images, std::optional<std::int32_t> count = std::nullopt,
                std::int32_t headerSize = 92);
QByteArray Mhii(std::uint32_t id, const QList<QByteArray>& dataObjects, std::int32_t headerSize = 152,
                std::optional<std::int32_t> count = std::nullopt);
// A data object of `type` around `body` (an "mhni" for types 2 to 5).
QByteArray Mhod(std::int32_t type, const QByteArray& body, std::int32_t headerSize = 24);
QByteArray Mhni(std::uint32_t formatId, std::uint32_t offset, std::uint32_t imageSize,
                const QByteArray& stringChild = {}, std::int32_t headerSize = 76,
                std::optional<std::int32_t> childCount = std::nullopt);
// A string data object; `extraPadding` zero bytes after the text; `totalSize`
// and `lengthField` override what the record says.
QByteArray StringMhod(std::uint16_t type, const QByteArray& text, std::int32_t encoding = 2,
                      std::int32_t extraPadding = 0, std::int32_t headerSize = 24,
                      std::optional<std::int32_t> totalSize = std::nullopt,
                      std::optional<std::int32_t> lengthField = std::nullopt);
QByteArray Utf16(const QString& text);
QByteArray Mhla(const QList<QByteArray>& albums, std::optional<std::int32_t> count = std::nullopt,
                std::int32_t headerSize = 92);
QByteArray Mhba(std::int32_t id, const QList<QByteArray>& strings, const QList<QByteArray>& items,
                std::int32_t headerSize = 148);
QByteArray Mhia(std::uint32_t imageId, std::int32_t headerSize = 40);
QByteArray Mhlf(const QList<QByteArray>& files, std::int32_t headerSize = 92);
QByteArray Mhif(std::uint32_t formatId, std::uint32_t imageSize, std::int32_t headerSize = 124);

// A typical database: images 100, 101, 102, each with renditions 1019 (at
// 0, 691200, 1382400 of F1019_1.ithmb) and 3009, and the albums "Library"
// (all three), "Trip" (100, 101) and "Home" (102).
QByteArray TypicalDatabase();

// A well-formed database of `images` photos laid out as libgpod lays out one
// for a device whose renditions are `formats` (format id and byte size each):
// one "mhii" per photo with one rendition per format in ":Thumbs:F<id>_<n>.ithmb"
// files of at most 500 MB each, the master album holding every photo, then
// `albums` further albums sharing the photos out in order, and the file list.
struct Rendition {
  std::uint32_t FormatId;
  std::uint32_t Size;
};
QByteArray LargeDatabase(int images, int albums, const QList<Rendition>& formats);

// `count` photos (ids 100 and up) in the album "Noise", all the one 720 x 480
// YUV 4:2:0 rendition of noise at offset 0 of "Thumbs/F1067_1.ithmb": many
// photos from a small device, files of about 150 KB that fill a small disk quickly.
// With `albums` above 1 they are spread in order over the albums "Noise 1" to
// "Noise <albums>", the first photos in the first album.
QByteArray NoiseDatabase(int count, int albums = 1);
// Its thumbnail file, for WriteDeviceTree.
QMap<QString, QByteArray> NoiseFiles();
// Photos 100… in the album "Trip", each a 720 x 480 rendition in a thumbnail
// file of its own, "Thumbs/P<index>.ithmb" from index 0, so that each photo
// opens a device file when a copy comes to it.
QByteArray OneFilePerPhotoDatabase(int count);
// Its thumbnail files, each photo a flat colour; `shade` tells devices apart.
QMap<QString, QByteArray> OneFilePerPhotoFiles(int count, int shade);
// The renditions of a nano of the third generation (model xB029), as libgpod writes them.
QList<Rendition> NanoRenditions();

// Writes <root>/iPod_Control/Device/, <root>/Photos/Photo Database and the
// given files under <root>/Photos/ (keys are paths relative to Photos, "/"-separated).
bool WriteDeviceTree(const QString& root, const QByteArray& database,
                     const QMap<QString, QByteArray>& photoFiles = {});

} // namespace PhotoDbFixture
