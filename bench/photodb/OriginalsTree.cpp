/*
 * Writes a device tree in which each photo points to an original file of its own,
 * "Thumbs/OriginalK.ithmb", holding a JPEG of quality 90; only `distinct` photos are painted, and
 * both albums list every image.
 */
#include "OriginalsTree.h"

#include "RenditionMaker.h"

#include <PhotoDbFixture.h>
#include <QBuffer>

namespace {

QByteArray Jpeg(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

} // namespace

// Photo i uses file k = i % distinct: with 5 photos and 2 distinct files, photos 0, 2 and 4 share
// Original0.
bool WriteOriginalsTree(const QString& root, int photos, int width, int height, int distinct) {
  using namespace PhotoDbFixture;
  QMap<QString, QByteArray> files;
  QList<int> sizes;
  for (int k = 0; k < distinct; ++k) {
    const QByteArray jpeg = Jpeg(SyntheticPhoto(width, height, unsigned(k + 1)));
    files.insert(QStringLiteral("Thumbs/Original%1.ithmb").arg(k), jpeg);
    // Each file's byte size is stored in its image record.
    sizes << int(jpeg.size());
  }
  QList<QByteArray> images, items;
  for (int i = 0; i < photos; ++i) {
    const int k = i % distinct;
    const QByteArray path = Utf16(QStringLiteral(":Thumbs:Original%1.ithmb").arg(k));
    images << Mhii(100 + i, {Mhod(2, Mhni(1, 0, std::uint32_t(sizes[k]), StringMhod(3, path)))});
    items << Mhia(100 + i);
  }
  const QList<QByteArray> albums{Mhba(1, {StringMhod(1, Utf16("Library"))}, items),
                                 Mhba(2, {StringMhod(1, Utf16("Originals"))}, items)};
  return WriteDeviceTree(root, Mhfd({Mhsd(1, Mhli(images)), Mhsd(2, Mhla(albums)), Mhsd(3, Mhlf({}))}),
                         files);
}
