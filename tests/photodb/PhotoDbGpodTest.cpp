// Device trees written by libgpod for several device generations must read as
// the manifest the writer recorded says, with no failed header check.
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <ImageList.h>
#include <ImageListContainer.h>
#include <ArtworkDBRoot.h>
#include <ListContainerHeaderArtwork.h>
#include <PhotoDB.h>
#include <iPodImage.h>
#include <iPodImageFormat.h>

#include "TestDevice.h"

#include <QFile>
#include <QSet>
#include <QTest>

namespace {
// The tree's expected contents: album titles with each album's image ids, image ids in list order,
// and the set of format ids.
struct Manifest {
  QStringList albumTitles;
  QList<QList<uint>> albumImages;
  QList<uint> images;
  QSet<uint> formats;
};

// A file that cannot be opened gives an empty manifest, which modelTree rejects through its
// albumTitles check.
Manifest ReadManifest(const QString& path) {
  Manifest m;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return m;
  for (const QByteArray& raw : file.readAll().split('\n')) {
    const QString line = QString::fromUtf8(raw);
    if (line.startsWith(QLatin1String("album "))) {
      const QString rest = line.mid(6);
      // Splits at the last "|", so an album title may itself contain "|".
      const int bar = rest.lastIndexOf(QLatin1Char('|'));
      m.albumTitles << rest.left(bar);
      QList<uint> ids;
      // Ids are separated by spaces, and runs of spaces produce no empty ids.
      for (const QString& id : rest.mid(bar + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) ids << id.toUInt();
      m.albumImages << ids;
    } else if (line.startsWith(QLatin1String("image "))) {
      m.images << line.mid(6).toUInt();
    } else if (line.startsWith(QLatin1String("format "))) {
      m.formats << line.mid(7).toUInt();
    }
  }
  return m;
}
} // namespace

class PhotoDbGpodTest : public QObject {
  Q_OBJECT

private slots:
  void modelTree_data();
  void modelTree();
};

void PhotoDbGpodTest::modelTree_data() {
  QTest::addColumn<QString>("tree");
  // One row per model in the comma-separated SNAPWICK_GPOD_MODELS list, each pointing at that
  // model's folder under SNAPWICK_GPOD_TREES.
  for (const QString& model : QStringLiteral(SNAPWICK_GPOD_MODELS).split(QLatin1Char(',')))
    QTest::newRow(qPrintable(model)) << QStringLiteral(SNAPWICK_GPOD_TREES "/") + model;
}

void PhotoDbGpodTest::modelTree() {
  QFETCH(QString, tree);
  const Manifest expected = ReadManifest(tree + QStringLiteral("/manifest.txt"));
  QVERIFY2(!expected.albumTitles.isEmpty(), qPrintable(tree));
  TestDevice env;
  // The tree is registered as a volume only while the device object is created, and unregistered
  // right after.
  Volumes::Register(tree);
  const auto device = iPod::CreateiPod(FolderItem(tree));
  Volumes::Unregister(tree);

  const auto albums = device->Photos();
  QVERIFY(albums);
  QStringList titles;
  QList<QList<uint>> albumImages;
  for (const auto& album : albums->Albums()) {
    titles << album->Title();
    QList<uint> ids;
    for (const auto& image : album->Images()) ids << image->Id();
    // Each album's image count must match the images it actually lists.
    QCOMPARE(album->ImageCount(), int(ids.size()));
    albumImages << ids;
  }
  QCOMPARE(titles, expected.albumTitles);
  QCOMPARE(albumImages, expected.albumImages);

  const auto root = device->PhotoDatabase()->DatabaseRoot;
  const auto images = std::dynamic_pointer_cast<ImageListContainer>(
                          root->GetChildSection(GlobalEnums::MHSDArtworkSectionType::ImageListSection)->GetListContainer())
                          ->ImageList();
  QList<uint> imageIds;
  QSet<uint> formatIds;
  for (const auto& image : images->Images()) {
    imageIds << image->Id();
    for (const auto& format : image->AllFormats()) {
      formatIds << format->FormatId();
      QVERIFY(format->IsPhoto);
    }
  }
  QCOMPARE(imageIds, expected.images);
  // Formats are compared as a set; images are compared in list order.
  QCOMPARE(formatIds, expected.formats);
  // No header check may fail during the run, even one that the read got past.
  QVERIFY(!BaseDatabaseElement::HeaderCheckFailedThisRun());
  QVERIFY(env.app->Logged.isEmpty());
  QVERIFY(env.DevicesFolder().isEmpty());
}

QTEST_GUILESS_MAIN(PhotoDbGpodTest)
#include "PhotoDbGpodTest.moc"
