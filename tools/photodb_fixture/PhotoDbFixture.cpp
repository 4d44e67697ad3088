/*
 * Assembles photo databases byte by byte: Bytes appends little-endian numbers, Record frames every
 * record as a four-letter id, header size, a word at offset 8 and fields padded to the header
 * size, and each record builder fills the fields of one record kind and nests its children. The
 * ready-made databases (typical, large, noise, one file per photo) are composed from these
 * builders, and WriteDeviceTree lays one out with its thumbnail files in a device folder. Optional
 * counts and sizes let a test write values that disagree with the actual contents.
 */
#include "PhotoDbFixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace PhotoDbFixture {

Bytes& Bytes::U8(std::uint8_t v) {
  _data.append(static_cast<char>(v));
  return *this;
}
Bytes& Bytes::U16(std::uint16_t v) {
  return U8(v & 0xFF).U8(v >> 8);
}
// Low half first, so 0x11223344 comes out as 44 33 22 11.
Bytes& Bytes::U32(std::uint32_t v) {
  return U16(v & 0xFFFF).U16(v >> 16);
}
Bytes& Bytes::I64(std::int64_t v) {
  const auto u = static_cast<std::uint64_t>(v);
  // The cast keeps the two's complement bits of a negative value; the low 32 bits go first.
  return U32(static_cast<std::uint32_t>(u)).U32(static_cast<std::uint32_t>(u >> 32));
}
Bytes& Bytes::Raw(const QByteArray& b) {
  _data.append(b);
  return *this;
}

QByteArray Join(const QList<QByteArray>& parts) {
  QByteArray all;
  for (const QByteArray& p : parts)
    all.append(p);
  return all;
}

QByteArray Record(const char* id, std::int32_t headerSize, const QByteArray& fieldsFrom12,
                  const QByteArray& children, std::optional<std::int32_t> word8) {
  // The word at offset 8 defaults to the whole record's length, header plus children; list records
  // pass their element count there instead. Fields longer than headerSize are kept whole; only a
  // shorter header is padded.
  Bytes b;
  b.Raw(QByteArray(id, 4))
      .I32(headerSize)
      .I32(word8.value_or(headerSize + static_cast<std::int32_t>(children.size())));
  b.Raw(fieldsFrom12);
  QByteArray header = b.Data();
  if (header.size() < headerSize) header.append(QByteArray(headerSize - header.size(), '\0'));
  return header + children;
}

QByteArray Mhfd(const QList<QByteArray>& sections, std::optional<std::int32_t> count,
                std::int32_t headerSize) {
  const auto n = count.value_or(static_cast<std::int32_t>(sections.size()));
  return Record("mhfd", headerSize, Bytes().I32(0).I32(2).I32(n).I32(0).U32(200), Join(sections));
}

QByteArray Mhsd(std::int32_t type, const QByteArray& body, std::int32_t headerSize) {
  return Record("mhsd", headerSize, Bytes().I32(type), body);
}

QByteArray Mhli(const QList<QByteArray>& images, std::optional<std::int32_t> count, std::int32_t headerSize) {
  // For a list the word at 8 is the number of images, not a byte length.
  return Record("mhli", headerSize, {}, Join(images),
                count.value_or(static_cast<std::int32_t>(images.size())));
}

QByteArray Mhii(std::uint32_t id, const QList<QByteArray>& dataObjects, std::int32_t headerSize,
                std::optional<std::int32_t> count) {
  Bytes f;
  // Child count, image id, then a 64-bit value 1000 above the id.
  f.I32(count.value_or(static_cast<std::int32_t>(dataObjects.size()))).U32(id).I64(1000 + id);
  return Record("mhii", headerSize, f, Join(dataObjects));
}

QByteArray Mhod(std::int32_t type, const QByteArray& body, std::int32_t headerSize) {
  return Record("mhod", headerSize, Bytes().I32(type).I32(0).I32(0), body);
}

QByteArray Mhni(std::uint32_t formatId, std::uint32_t offset, std::uint32_t imageSize,
                const QByteArray& stringChild, std::int32_t headerSize,
                std::optional<std::int32_t> childCount) {
  Bytes f;
  // The child count is 1 when a string child (the file path) follows and 0 without one, unless
  // `childCount` overrides it.
  f.I32(childCount.value_or(stringChild.isEmpty() ? 0 : 1)).U32(formatId).U32(offset).U32(imageSize);
  f.U16(0).U16(0).U16(7).U16(9).I32(0).U32(0); // record's own height 7 and width 9: never used
  return Record("mhni", headerSize, f, stringChild);
}

QByteArray Utf16(const QString& text) {
  Bytes b;
  // Each UTF-16 code unit as two little-endian bytes, with no terminator; a character outside the
  // Basic Multilingual Plane takes two units.
  for (QChar c : text)
    b.U16(c.unicode());
  return b;
}

QByteArray StringMhod(std::uint16_t type, const QByteArray& text, std::int32_t encoding,
                      std::int32_t extraPadding, std::int32_t headerSize,
                      std::optional<std::int32_t> totalSize, std::optional<std::int32_t> lengthField) {
  Bytes body;
  // Body: text length in bytes, encoding, a zero word, the text, then the padding. "Trip" in
  // UTF-16 gives length 8 and a body of 20 bytes.
  body.I32(lengthField.value_or(static_cast<std::int32_t>(text.size()))).I32(encoding).I32(0).Raw(text);
  body.Raw(QByteArray(extraPadding, '\0'));
  const auto total = totalSize.value_or(headerSize + static_cast<std::int32_t>(body.Data().size()));
  // The padding count also goes in the header at offset 20, and the total defaults to header plus
  // body, so the padding lies inside the record.
  return Record("mhod", headerSize, Bytes().U16(type).U16(0).I32(0).I32(extraPadding), body, total);
}

QByteArray Mhla(const QList<QByteArray>& albums, std::optional<std::int32_t> count, std::int32_t headerSize) {
  return Record("mhla", headerSize, {}, Join(albums),
                count.value_or(static_cast<std::int32_t>(albums.size())));
}

QByteArray Mhba(std::int32_t id, const QList<QByteArray>& strings, const QList<QByteArray>& items,
                std::int32_t headerSize) {
  Bytes f;
  // At offset 12 the count of strings, at 16 the count of items, at 20 the album id; strings
  // precede items among the children.
  f.I32(static_cast<std::int32_t>(strings.size())).I32(static_cast<std::int32_t>(items.size())).I32(id);
  return Record("mhba", headerSize, f, Join(strings) + Join(items));
}

QByteArray Mhia(std::uint32_t imageId, std::int32_t headerSize) {
  return Record("mhia", headerSize, Bytes().I32(0).U32(imageId), {});
}

QByteArray Mhlf(const QList<QByteArray>& files, std::int32_t headerSize) {
  return Record("mhlf", headerSize, {}, Join(files), static_cast<std::int32_t>(files.size()));
}

QByteArray Mhif(std::uint32_t formatId, std::uint32_t imageSize, std::int32_t headerSize) {
  return Record("mhif", headerSize, Bytes().U32(0).U32(formatId).U32(imageSize), {});
}

QByteArray TypicalDatabase() {
  QList<QByteArray> images;
  for (std::uint32_t i = 0; i < 3; ++i) {
    // Image i's large rendition lies at i * 691200 in the shared file, so at 0, 691200 and
    // 1382400; the small one at i * 38400.
    const QByteArray big = Mhod(
        2, Mhni(1019, i * 691200, 691200, StringMhod(3, Utf16(QStringLiteral(":Thumbs:F1019_1.ithmb")))));
    const QByteArray small =
        Mhod(5, Mhni(3009, i * 38400, 38400, StringMhod(3, Utf16(QStringLiteral(":Thumbs:F3009_1.ithmb")))));
    // The small rendition comes first in each image's data objects.
    images << Mhii(100 + i, {small, big});
  }
  const QList<QByteArray> albums{
      Mhba(1, {StringMhod(1, Utf16(QStringLiteral("Library")))}, {Mhia(100), Mhia(101), Mhia(102)}),
      Mhba(2, {StringMhod(1, Utf16(QStringLiteral("Trip")))}, {Mhia(100), Mhia(101)}),
      Mhba(3, {StringMhod(1, Utf16(QStringLiteral("Home")))}, {Mhia(102)}),
  };
  return Mhfd(
      {Mhsd(1, Mhli(images)), Mhsd(2, Mhla(albums)), Mhsd(3, Mhlf({Mhif(1019, 691200), Mhif(3009, 38400)}))});
}

QList<Rendition> NanoRenditions() {
  return {{1066, 8192}, {1024, 153600}, {1067, 691200}};
}

namespace {

// Most bytes per thumbnail file; a rendition that does not fit whole starts the next file.
constexpr std::uint64_t kThumbnailFileLimit = 500u * 1000u * 1000u;

QByteArray ImageRecord(std::uint32_t id, int index, const QList<Rendition>& formats) {
  QList<QByteArray> objects;
  for (const Rendition& r : formats) {
    // Renditions per file, at least one: for 691200 bytes 500000000 / 691200 = 723, so index 723
    // opens F<id>_2 at offset 0.
    const std::uint64_t perFile = std::max<std::uint64_t>(1, kThumbnailFileLimit / r.Size);
    const auto file = static_cast<std::uint32_t>(index / perFile + 1);
    const auto offset = static_cast<std::uint32_t>((index % perFile) * r.Size);
    const QString path = QStringLiteral(":Thumbs:F%1_%2.ithmb").arg(r.FormatId).arg(file);
    objects << Mhod(2, Mhni(r.FormatId, offset, r.Size, StringMhod(3, Utf16(path))));
  }
  return Mhii(id, objects);
}

QByteArray AlbumRecord(std::int32_t id, const QString& title, std::uint32_t firstImage, int count) {
  QByteArray items;
  items.reserve(qsizetype(count) * 40);
  for (int i = 0; i < count; ++i)
    items += Mhia(firstImage + static_cast<std::uint32_t>(i));
  // Built with no items so that `count` records need not be gathered into a list; the item bytes
  // are appended raw below.
  QByteArray header = Mhba(id, {StringMhod(1, Utf16(title))}, {});
  // The total size and the item count cover the items appended after the header's string.
  const QByteArray fields =
      Bytes().I32(header.size() + static_cast<std::int32_t>(items.size())).I32(1).I32(count);
  // Overwrites offsets 8 to 19 with the total length, one string and `count` items, leaving the
  // album id at 20.
  header.replace(8, fields.size(), fields);
  return header + items;
}

} // namespace

QByteArray LargeDatabase(int images, int albums, const QList<Rendition>& formats) {
  constexpr std::uint32_t kFirstId = 100;
  QByteArray imageRecords;
  for (int i = 0; i < images; ++i)
    imageRecords += ImageRecord(kFirstId + static_cast<std::uint32_t>(i), i, formats);
  // Header size 92 and the image count at offset 8, as Mhli writes them.
  const QByteArray imageList = Record("mhli", 92, {}, imageRecords, images);
  QByteArray albumRecords = AlbumRecord(1, QStringLiteral("Library"), kFirstId, images);
  for (int a = 0, first = 0; a < albums; ++a) {
    // The first images % albums albums take one extra photo: 10 photos in 3 albums give 4, 3 and
    // 3, the ids running on from one album to the next.
    const int count = images / albums + (a < images % albums ? 1 : 0);
    albumRecords += AlbumRecord(a + 2, QStringLiteral("Album %1").arg(a + 1),
                                kFirstId + static_cast<std::uint32_t>(first), count);
    first += count;
  }
  // One more than `albums`, for the library album.
  const QByteArray albumList = Record("mhla", 92, {}, albumRecords, albums + 1);
  QList<QByteArray> files;
  for (const Rendition& r : formats)
    files << Mhif(r.FormatId, r.Size);
  return Mhfd({Mhsd(1, imageList), Mhsd(2, albumList), Mhsd(3, Mhlf(files))});
}

QByteArray NoiseDatabase(int count, int albums) {
  QList<QByteArray> images, items;
  // At least one list, so a count of albums below 2 yields the single album "Noise".
  QList<QList<QByteArray>> dealt(std::max(albums, 1));
  for (int i = 0; i < count; ++i) {
    // Every image points at offset 0 of the same file: 518400 bytes is 720 x 480 x 1.5, one YUV
    // 4:2:0 frame.
    images << Mhii(100 + i, {Mhod(2, Mhni(1067, 0, 518400, StringMhod(3, Utf16(":Thumbs:F1067_1.ithmb"))))});
    items << Mhia(100 + i);
    // Same in-order dealing: 4 photos over 3 albums land in 0, 0, 1, 2.
    dealt[qsizetype(i) * dealt.size() / std::max(count, 1)] << Mhia(100 + i);
  }
  QList<QByteArray> list{Mhba(1, {StringMhod(1, Utf16("Library"))}, items)};
  for (qsizetype a = 0; a < dealt.size(); ++a) {
    const QString title = albums > 1 ? QStringLiteral("Noise %1").arg(a + 1) : QStringLiteral("Noise");
    list << Mhba(int(a) + 2, {StringMhod(1, Utf16(title))}, dealt[a]);
  }
  return Mhfd({Mhsd(1, Mhli(images)), Mhsd(2, Mhla(list)), Mhsd(3, Mhlf({Mhif(1067, 518400)}))});
}

QMap<QString, QByteArray> NoiseFiles() {
  QByteArray noise(518400, 0);
  unsigned state = 7;
  for (char& c : noise) {
    // A fixed linear congruential sequence from seed 7, so the noise is the same every run; the
    // top byte is taken because the low bits of such a sequence repeat quickly.
    state = state * 1664525u + 1013904223u;
    c = char(state >> 24);
  }
  return {{"Thumbs/F1067_1.ithmb", noise}};
}

QByteArray OneFilePerPhotoDatabase(int count) {
  constexpr int kRendition = 691200;
  QList<QByteArray> images, items;
  for (int i = 0; i < count; ++i) {
    // Each photo's rendition sits at offset 0 of a file of its own.
    const QString file = QStringLiteral(":Thumbs:P%1.ithmb").arg(i);
    images << Mhii(100 + i, {Mhod(2, Mhni(1019, 0, kRendition, StringMhod(3, Utf16(file))))});
    items << Mhia(100 + i);
  }
  // Both "Library" and "Trip" hold every photo.
  const QList<QByteArray> albums{Mhba(1, {StringMhod(1, Utf16("Library"))}, items),
                                 Mhba(2, {StringMhod(1, Utf16("Trip"))}, items)};
  return Mhfd({Mhsd(1, Mhli(images)), Mhsd(2, Mhla(albums)), Mhsd(3, Mhlf({Mhif(1019, kRendition)}))});
}

QMap<QString, QByteArray> OneFilePerPhotoFiles(int count, int shade) {
  QMap<QString, QByteArray> files;
  // 691200 bytes is 720 x 480 x 2, filled with the one byte shade + 3 * i, which wraps past 255.
  for (int i = 0; i < count; ++i)
    files.insert(QStringLiteral("Thumbs/P%1.ithmb").arg(i), QByteArray(691200, char(shade + 3 * i)));
  return files;
}

bool WriteDeviceTree(const QString& root, const QByteArray& database,
                     const QMap<QString, QByteArray>& photoFiles) {
  QDir dir(root);
  // The device and Photos folders are made first.
  if (!dir.mkpath(QStringLiteral("iPod_Control/Device")) || !dir.mkpath(QStringLiteral("Photos")))
    return false;
  QMap<QString, QByteArray> files = photoFiles;
  // The database is written under Photos like the thumbnail files; a photo file keyed "Photo
  // Database" is replaced by it.
  files.insert(QStringLiteral("Photo Database"), database);
  for (auto it = files.cbegin(); it != files.cend(); ++it) {
    const QString path = root + QStringLiteral("/Photos/") + it.key();
    // Subfolders of a key such as "Thumbs/P0.ithmb" are made as needed.
    if (!QDir().mkpath(QFileInfo(path).path())) return false;
    QFile file(path);
    // Stops at the first failure, a short write included; files written before it remain.
    if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size()) return false;
  }
  return true;
}

} // namespace PhotoDbFixture
