#pragma once
// Loading prepared devices into the summary page, and reading what an export wrote.

#include "DamagedFiles.h"
#include "PagesFixture.h"
#include "iPod.h"
#include "winBasic.h"

#include <QBuffer>
#include <QDirIterator>
#include <QImage>
#include <QPainter>

// The summary page of the device on the volume at `root`, pushed over a kept page
// that stands for the device selection page.
inline winBasic* ShowSummary(const QString& root) {
  if (MainWindowFWS::Instance().PageCount() == 0) {
    auto* below = new HelperWindowFWS();
    below->resize(326, 381);
    below->Show(true);
  }
  auto* page = new winBasic();
  page->Show(iPod::CreateiPod(FolderItem(root)));
  return page;
}

// Four bytes per format id, repeated, so each format's data is recognisable.
inline QByteArray FormatBytes(int id, int size) {
  QByteArray out;
  while (out.size() < size)
    out += QByteArray::number(id).right(4);
  return out.left(size);
}

inline QString FileOf(int id) {
  return QStringLiteral("F%1_1.ithmb").arg(id);
}

// "Album:image=f1,f2;image=…|Album:…": albums with images and their format ids.
inline QByteArray ScriptDatabase(const QString& script, int dataSize) {
  using namespace PhotoDbFixture;
  QList<QByteArray> images, albums;
  int albumId = 1;
  for (const QString& album : script.split('|')) {
    QList<QByteArray> items;
    const QString body = album.section(':', 1);
    for (const QString& image : body.split(';', Qt::SkipEmptyParts)) {
      const auto imageId = image.section('=', 0, 0).toUInt();
      QList<QByteArray> formats;
      for (const QString& f : image.section('=', 1).split(',', Qt::SkipEmptyParts))
        formats << Mhod(2,
                        Mhni(f.toUInt(), 0, dataSize, StringMhod(3, Utf16(":Thumbs:" + FileOf(f.toInt())))));
      images << Mhii(imageId, formats);
      items << Mhia(imageId);
    }
    albums << Mhba(albumId++, {StringMhod(1, Utf16(album.section(':', 0, 0)))}, items);
  }
  return Mhfd({Mhsd(1, Mhli(images)), Mhsd(2, Mhla(albums)), Mhsd(3, Mhlf({}))});
}

inline QMap<QString, QByteArray> ThumbFiles(const QList<int>& ids, int size) {
  QMap<QString, QByteArray> files;
  for (int id : ids)
    files.insert("Thumbs/" + FileOf(id), FormatBytes(id, size));
  return files;
}

// Every file under `folder`, hidden ones included, relative, sorted.
inline QStringList FilesUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext())
    out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// Mean absolute difference per channel of two pictures of one size; -1 for different sizes.
inline double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * x.width() * x.height());
}

// A JPEG photo of `width` x `height` with gradients and shapes, so that it takes
// an encoder real work.
inline QByteArray PhotoJpeg(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x)
      row[x] = qRgb(x * 255 / width, y * 255 / height, (x ^ y) & 0xFF);
  }
  QPainter(&image).fillRect(width / 4, height / 4, width / 2, height / 2, QColor(200, 40, 90));
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return jpeg;
}

// `count` photos (ids 100 and up) in the album "Originals", each stored only
// as a full-resolution original: the one file "Thumbs/Original.ithmb".
inline QByteArray OriginalsDatabase(int count, std::uint32_t fileSize) {
  using namespace PhotoDbFixture;
  QList<QByteArray> images, items;
  for (int i = 0; i < count; ++i) {
    const QByteArray original = Mhod(2, Mhni(1, 0, fileSize, StringMhod(3, Utf16(":Thumbs:Original.ithmb"))));
    images << Mhii(100 + i, {original});
    items << Mhia(100 + i);
  }
  const QList<QByteArray> albums{Mhba(1, {StringMhod(1, Utf16("Library"))}, items),
                                 Mhba(2, {StringMhod(1, Utf16("Originals"))}, items)};
  return Mhfd({Mhsd(1, Mhli(images)), Mhsd(2, Mhla(albums)), Mhsd(3, Mhlf({}))});
}

using PhotoDbFixture::NoiseDatabase;
using PhotoDbFixture::NoiseFiles;

// The number of JPEG files under `folder`.
inline int JpegsUnder(const QString& folder) {
  int count = 0;
  for (const QString& name : FilesUnder(folder))
    count += name.endsWith(".jpg");
  return count;
}

// What an export folder holds: its photos, its album folders and, of those,
// the ones without a photo. A link put in place of a folder is neither.
struct ExportTally {
  int Photos = 0;
  int Albums = 0;
  int EmptyAlbums = 0;
};
inline ExportTally TallyOf(const QString& folder) {
  ExportTally tally;
  for (const QFileInfo& album :
       QDir(folder).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System)) {
    if (album.isSymLink()) continue;
    const int photos = JpegsUnder(album.filePath());
    tally.Photos += photos;
    ++tally.Albums;
    tally.EmptyAlbums += photos == 0;
  }
  return tally;
}

// The result line an export must show for what `tally` found on disk.
inline QString CopiedLine(const ExportTally& tally) {
  return QStringLiteral("Copied %1 photos in %2 albums").arg(tally.Photos).arg(tally.Albums);
}
