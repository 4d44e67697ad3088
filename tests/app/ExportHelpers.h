#pragma once
// Loading prepared devices into the summary page, and reading what an export wrote.

#include "DamagedFiles.h"
#include "ImageAlbum.h"
#include "ImageAlbumList.h"
#include "PagesFixture.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "Picture.h"
#include "StaticTextFlickerFree.h"
#include "iPod.h"
#include "iPodImage.h"
#include "iPodImageFormat.h"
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

// The result page, once the copy has ended; null when it has not come.
inline PhotoExporterFinishedForm* WaitForResult() {
  if (!QTest::qWaitFor([] { return TopPageAs<PhotoExporterFinishedForm>() != nullptr; }, 60000))
    return nullptr;
  return TopPageAs<PhotoExporterFinishedForm>();
}

// Waits until the copy has told in the log that it stops, and why (as the
// log has it after "The copy stops: "). Its thread tells it and cancels the
// workers' photos in one go, without giving way between: once the test sees
// the line, what was queued is dropped and nothing under way is committed.
inline bool WaitForCopyToStop(const PagesWorld& world, const QString& why) {
  return QTest::qWaitFor([&] { return world.Log().contains(QStringLiteral("The copy stops: ") + why); },
                         60000);
}

// Presses "Copy To Hard Drive" on the summary shown, for a copy of one photo
// at a time that runs `act` once photo `atPhoto` is told: the photo after it is
// handed out, its file opened, no earlier than just before. The copy's page,
// or null.
inline PhotoExporterForm* CopyOnePhotoAtATime(int atPhoto, std::function<void()> act) {
  if (!ClickToolbar("tbrHardDrive")) return nullptr;
  auto* exporter = TopPageAs<PhotoExporterForm>();
  if (!exporter) return nullptr;
  exporter->Options.Workers = 1;
  exporter->Options.InFlight = 1;
  exporter->AfterPhoto = [atPhoto, act = std::move(act)](int photo) {
    if (photo == atPhoto) act();
  };
  return exporter;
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

using PhotoDbFixture::OneFilePerPhotoDatabase;
using PhotoDbFixture::OneFilePerPhotoFiles;
// The pictures of the album "Trip" of the device at `root`, by photo id.
inline QHash<int, QImage> TripPicturesOf(const QString& root) {
  QHash<int, QImage> pictures;
  const auto device = iPod::CreateiPod(FolderItem(root));
  for (const auto& image : device->Photos()->Albums()[1]->Images())
    pictures.insert(int(image->Id()), image->LargestFormat()->PictureFromFile()->Image());
  return pictures;
}
// Whether every photo under `folder`'s "Trip" is the one of `expected` with
// its id, and none the one of `other`; what is wrong, else nothing.
inline QString TripPhotosAreFrom(const QString& folder, const QHash<int, QImage>& expected,
                                 const QHash<int, QImage>& other) {
  for (const QFileInfo& file : QDir(folder + QStringLiteral("/Trip")).entryInfoList(QDir::Files)) {
    const int id = file.completeBaseName().section(QLatin1Char(' '), -1).toInt();
    const QImage written(file.filePath());
    if (!expected.contains(id) || MeanDifference(written, expected.value(id)) >= 4.0 ||
        MeanDifference(written, other.value(id)) <= 20.0)
      return file.fileName() + QStringLiteral(" is not the expected device's photo");
  }
  return {};
}

using PhotoDbFixture::NoiseDatabase;
using PhotoDbFixture::NoiseFiles;

// NoiseDatabase(`count`, `albums`), but the photos at the indexes `unreadable`
// (from 0) hold a rendition far too short for its picture, and the last album
// holds `missing` items more, of images that the database does not hold.
inline QByteArray FaultyNoiseDatabase(int count, int albums, const QList<int>& unreadable, int missing = 0) {
  using namespace PhotoDbFixture;
  const QByteArray file = StringMhod(3, Utf16(":Thumbs:F1067_1.ithmb"));
  QList<QByteArray> images, items;
  QList<QList<QByteArray>> dealt(std::max(albums, 1));
  for (int i = 0; i < count; ++i) {
    images << Mhii(100 + i, {Mhod(2, Mhni(1067, 0, unreadable.contains(i) ? 100 : 518400, file))});
    items << Mhia(100 + i);
    dealt[qsizetype(i) * dealt.size() / std::max(count, 1)] << Mhia(100 + i);
  }
  for (int i = 0; i < missing; ++i)
    dealt.last() << Mhia(9000 + i);
  QList<QByteArray> list{Mhba(1, {StringMhod(1, Utf16("Library"))}, items)};
  for (qsizetype a = 0; a < dealt.size(); ++a) {
    const QString title = albums > 1 ? QStringLiteral("Noise %1").arg(a + 1) : QStringLiteral("Noise");
    list << Mhba(int(a) + 2, {StringMhod(1, Utf16(title))}, dealt[a]);
  }
  return Mhfd({Mhsd(1, Mhli(images)), Mhsd(2, Mhla(list)), Mhsd(3, Mhlf({Mhif(1067, 518400)}))});
}

// The photos the lines under a result count, each line's number added up.
inline int CountedInDetail(const QString& detail) {
  int photos = 0;
  for (const QString& line : detail.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
    photos += line.section(QLatin1Char(' '), 0, 0).toInt();
  return photos;
}

// The line of a result for `photos` photos not copied for one reason, in the
// singular for one photo. `reason` in the plural form as it stands after
// "N photos could not be copied: ".
inline QString NotCopiedLine(int photos, const QString& reason) {
  QString line = QStringLiteral("%1 photos could not be copied: %2").arg(photos).arg(reason);
  if (photos != 1) return line;
  return line.replace(QLatin1String("1 photos"), QLatin1String("1 photo"))
      .replace(QLatin1String(": they could"), QLatin1String(": it could"));
}

// The line of a result for `photos` photos left by Stop.
inline QString StoppedLine(int photos) {
  return photos == 1
             ? QStringLiteral("1 photo was not copied: the copy was stopped before the end.")
             : QStringLiteral("%1 photos were not copied: the copy was stopped before the end.").arg(photos);
}

// The line under the count for `albums` albums whose folders are named other
// than their titles.
inline QString RenamedLine(int albums) {
  return albums == 1
             ? QStringLiteral("1 album was copied into a folder named other than its title (see the log).")
             : QStringLiteral(
                   "%1 albums were copied into folders named other than their titles (see the log).")
                   .arg(albums);
}

// The line under the count for photos copied that the disk may not hold.
inline QString UnsettledLine(int photos) {
  return photos == 1
             ? QStringLiteral("1 photo may not be whole on the disk: it could not be flushed to it (see "
                              "the log).")
             : QStringLiteral("%1 photos may not be whole on the disk: they could not be flushed to it "
                              "(see the log).")
                   .arg(photos);
}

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

// A fault (a lost device, a folder turned read-only) ended a copy of `total`
// photos, one at a time, after photo `after`. The photo handed out next may
// have been under way and whole before the fault came; no later one is written.
// The result page counts what is on the disk and tells why the rest is missing.
inline void VerifyEndedByFault(PhotoExporterFinishedForm* result, const QString& folder, int after, int total,
                               const QString& why) {
  QVERIFY(result);
  const int written = JpegsUnder(folder);
  QVERIFY2(written == after || written == after + 1, qPrintable(QString::number(written)));
  QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied %1 photos in 1 albums").arg(written));
  QCOMPARE(result->txtDetail()->Text(), NotCopiedLine(total - written, why));
  QCOMPARE(DamagedFiles(folder), QStringList{});
}
