#pragma once
// A device of albums for whole export runs: photos of one layout, one after
// another in one thumbnail file, and the albums after the library, which
// holds them all; a run of it, and what the run left in a folder.

#include <Cooperative.h>
#include <ExportReport.h>
#include <FolderItem.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <PhotoDbFixture.h>
#include <PhotoExportRun.h>
#include <Thread.h>
#include <iPod.h>
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <cstdint>

namespace AlbumDevice {

using namespace PhotoDbFixture;

inline QByteArray Noise(qsizetype size, unsigned seed) {
  QByteArray bytes(size, Qt::Uninitialized);
  for (char& c : bytes) {
    seed = seed * 1664525u + 1013904223u;
    c = char(seed >> 24);
  }
  return bytes;
}

struct Album {
  QString Title;
  QList<int> Photos; // indexes into the thumbnail file
};

struct Layout {
  std::uint32_t FormatId;
  std::uint32_t Size;
};
inline constexpr Layout kSmall{1036, 2 * 50 * 41}; // raw 5-6-5 pixels: quick to encode
inline constexpr Layout kNoise{1067, 518400};      // 720 x 480 YUV 4:2:0 of noise: JPEG files of about 150 KB

// Photo i has the id 100 + i.
inline bool WriteDevice(const QString& root, Layout layout, int photos, const QList<Album>& albums) {
  const QString file = QStringLiteral("F%1_1.ithmb").arg(layout.FormatId);
  const QByteArray path = StringMhod(3, Utf16(QStringLiteral(":Thumbs:") + file));
  QList<QByteArray> images, library;
  for (int i = 0; i < photos; ++i) {
    images << Mhii(100 + i, {Mhod(2, Mhni(layout.FormatId, i * layout.Size, layout.Size, path))});
    library << Mhia(100 + i);
  }
  QList<QByteArray> records{Mhba(1, {StringMhod(1, Utf16(QStringLiteral("Library")))}, library)};
  for (const Album& album : albums) {
    QList<QByteArray> items;
    for (int photo : album.Photos)
      items << Mhia(100 + photo);
    records << Mhba(int(records.size()) + 1, {StringMhod(1, Utf16(album.Title))}, items);
  }
  return WriteDeviceTree(root,
                         Mhfd({Mhsd(1, Mhli(images)), Mhsd(2, Mhla(records)),
                               Mhsd(3, Mhlf({Mhif(layout.FormatId, layout.Size)}))}),
                         {{QStringLiteral("Thumbs/") + file, Noise(qsizetype(photos) * layout.Size, 7)}});
}

inline QList<int> Range(int from, int to) {
  QList<int> numbers;
  for (int i = from; i < to; ++i)
    numbers << i;
  return numbers;
}

// Files and folders under `folder`, hidden ones included, as native paths.
inline QStringList Under(const QString& folder, QDir::Filters kind) {
  QStringList paths;
  QDirIterator it(folder, kind | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext())
    paths << it.next();
  return paths;
}

struct Outcome {
  PhotoExportRun::Ending Ending = PhotoExportRun::Ending::Complete;
  std::int64_t Written = 0;
  std::int64_t Repeats = 0; // photos copied with the file of an earlier one
  std::int64_t Albums = 0;  // album folders copied into
  std::int64_t FlushedCount = 0;
  QStringList Flushed; // as the run told them, in order
  QString Detail;      // the lines under the result page's count: the photos not copied
  QString Renamed;     // and the albums under other names
  QStringList Log;
};

// A run of every album but the first; on a fiber of its own, as the export
// page runs it, when `onFiber`.
inline Outcome Export(const std::shared_ptr<iPod>& device, const QString& destination, int workers, int inFlight,
               bool onFiber = false) {
  const auto& all = device->Photos()->Albums();
  const std::vector<std::shared_ptr<ImageAlbum>> albums(all.begin() + 1, all.end());
  PhotoExportRun::Options options;
  options.Workers = workers;
  options.InFlight = inFlight;
  PhotoExportRun run(albums, FolderItem(destination), options);
  Outcome outcome;
  run.Flushed = [&](const QString& path) { outcome.Flushed << path; };
  run.Log = [&](const QString& line) { outcome.Log << line; };
  const auto copy = [&] {
    run.Run();
    run.Finish();
  };
  if (onFiber) {
    Thread fiber(copy);
    fiber.Run();
    if (!platform::WaitUntil([&] { return !fiber.IsRunning(); }, 120000)) return outcome;
  } else {
    copy();
  }
  outcome.Ending = run.GetEnding();
  outcome.Written = run.Written();
  outcome.Repeats = run.Repeats();
  outcome.Albums = run.AlbumsCopied();
  outcome.FlushedCount = run.FlushedCount();
  outcome.Detail = ExportReport::Detail(run, ExportReport::Count(albums));
  outcome.Renamed = ExportReport::Renamed(run);
  return outcome;
}

} // namespace AlbumDevice

Q_DECLARE_METATYPE(AlbumDevice::Album)
