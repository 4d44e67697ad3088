/*
 * Builds a device tree whose photos point only at whole JPEG originals: `distinct` synthetic
 * pictures are encoded once each and shared in turn by the photos, whose image records, library
 * album and dealt albums then go through the fixture's record builders into WriteDeviceTree.
 */
#include "OriginalsTree.h"

#include "RenditionMaker.h"

#include <PhotoDbFixture.h>
#include <QBuffer>
#include <algorithm>

namespace {

QByteArray Jpeg(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return bytes;
}

} // namespace

bool WriteOriginalsTree(const QString& root, int photos, int width, int height, int distinct, int albums) {
  using namespace PhotoDbFixture;
  QMap<QString, QByteArray> files;
  QList<int> sizes;
  for (int k = 0; k < distinct; ++k) {
    const QByteArray jpeg = Jpeg(SyntheticPhoto(width, height, unsigned(k + 1)));
    files.insert(QStringLiteral("Thumbs/Original%1.ithmb").arg(k), jpeg);
    sizes << int(jpeg.size());
  }
  // At least one album, so the dealing below always has a list to index.
  albums = std::max(albums, 1);
  QList<QByteArray> images, items;
  QList<QList<QByteArray>> dealt(albums);
  for (int i = 0; i < photos; ++i) {
    const int k = i % distinct;
    const QByteArray path = Utf16(QStringLiteral(":Thumbs:Original%1.ithmb").arg(k));
    images << Mhii(100 + i, {Mhod(2, Mhni(1, 0, std::uint32_t(sizes[k]), StringMhod(3, path)))});
    items << Mhia(100 + i);
    // Album index i * albums / photos keeps the photos in order and spreads them evenly: 5 photos
    // in 2 albums go to albums 0, 0, 0, 1, 1.
    dealt[qsizetype(i) * albums / std::max(photos, 1)] << Mhia(100 + i);
  }
  QList<QByteArray> list{Mhba(1, {StringMhod(1, Utf16("Library"))}, items)};
  for (int a = 0; a < albums; ++a) {
    const QString title =
        albums > 1 ? QStringLiteral("Originals %1").arg(a + 1) : QStringLiteral("Originals");
    list << Mhba(a + 2, {StringMhod(1, Utf16(title))}, dealt[a]);
  }
  return WriteDeviceTree(root, Mhfd({Mhsd(1, Mhli(images)), Mhsd(2, Mhla(list)), Mhsd(3, Mhlf({}))}), files);
}
