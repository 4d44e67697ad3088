// The loader on databases from our own writer: each pixel layout reached
// through a format record, image files, raw renditions and broken data.
#include <AppServices.h>
#include <Exceptions.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <PhotoDbFixture.h>
#include <Picture.h>
#include <QBuffer>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <Volumes.h>
#include <iPod.h>
#include <iPodImage.h>
#include <iPodImageFormat.h>
#include <optional>

namespace {

namespace F = PhotoDbFixture;

// A 40x30 gradient (red x*6 up to 234, green y*8 up to 232, blue 128) is saved into memory with
// Qt's writer for the named format.
QByteArray Encoded(const char* format) {
  QImage image(40, 30, QImage::Format_RGB32);
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 40; ++x)
      image.setPixel(x, y, qRgb(x * 6, y * 8, 128));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// For example, {0xF8, 0x00} repeated 176 * 132 times gives 46464 bytes, one 16-bit pixel each.
QByteArray Repeated(std::initializer_list<int> pixel, qint64 count) {
  QByteArray one;
  for (int b : pixel)
    one.append(char(b));
  return one.repeated(count);
}

// A device with one image whose one rendition is `formatId` at `offset` of `file`.
struct OneImageDevice {
  // The database holds image 7 in the album "Library", with a single record pointing at
  // :Thumbs:F<id>_1.ithmb at offset and with the whole file's size. When writeFile is false, the
  // file is left out.
  OneImageDevice(quint32 formatId, quint32 offset, const QByteArray& file, bool writeFile = true) {
    // The data folder must exist before the app is built from it.
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    root = dir.path() + QStringLiteral("/IPOD");
    app = std::make_unique<StandInApp>(FolderItem(dir.path() + QStringLiteral("/data")));
    SetApp(app.get());
    Volumes::Register(root);
    const QString name = QStringLiteral("F%1_1.ithmb").arg(formatId);
    const QByteArray mhni =
        F::Mhni(formatId, offset, file.size(), F::StringMhod(3, F::Utf16(":Thumbs:" + name)));
    const QByteArray albums = F::Mhla({F::Mhba(1, {F::StringMhod(1, F::Utf16("Library"))}, {F::Mhia(7)})});
    const QByteArray database =
        F::Mhfd({F::Mhsd(1, F::Mhli({F::Mhii(7, {F::Mhod(2, mhni)})})), F::Mhsd(2, albums)});
    QMap<QString, QByteArray> files;
    if (writeFile) files.insert(QStringLiteral("Thumbs/") + name, file);
    // written tells whether the tree was written; every test checks it before loading.
    written = F::WriteDeviceTree(root, database, files);
  }
  ~OneImageDevice() {
    Volumes::Unregister(root);
    SetApp(nullptr);
  }
  // The device is parsed anew on each call and kept as a member. Null is returned unless there is
  // exactly one image.
  std::shared_ptr<iPodImageFormat> Format() {
    device = iPod::CreateiPod(FolderItem(root));
    const auto images = device->Photos()->Albums().at(0)->Images();
    return images.size() == 1 ? images.front()->LargestFormat() : nullptr;
  }

  QTemporaryDir dir;
  QString root;
  std::unique_ptr<StandInApp> app;
  std::shared_ptr<iPod> device;
  bool written = false;
};

} // namespace

class LoaderTest : public QObject {
  Q_OBJECT

private slots:
  void pictures_data();
  void pictures();
  void missingThumbnailFileRaises();
};

void LoaderTest::pictures_data() {
  QTest::addColumn<quint32>("formatId");
  QTest::addColumn<quint32>("offset");
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<std::optional<int>>("pixelFormat"); // set on the record after reading
  QTest::addColumn<QByteArray>("sameAs");              // an image file the picture must equal
  QTest::addColumn<QColor>("solid");                   // else every pixel's colour; invalid: no picture

  const QByteArray jpeg = Encoded("JPEG"), png = Encoded("PNG");
  const std::optional<int> asRead;
  // The JPEG sits after 100 filler bytes, so decoding must start at the offset; the result must
  // equal the JPEG decoded on its own.
  QTest::newRow("full resolution JPEG at an offset")
      << 1u << 100u << QByteArray(100, 'j') + jpeg << asRead << jpeg << QColor();
  // A third of the JPEG cut off must give no picture.
  QTest::newRow("full resolution JPEG cut short")
      << 1u << 0u << jpeg.chopped(jpeg.size() / 3) << asRead << QByteArray() << QColor();
  QTest::newRow("image file data PNG") << 1081u << 0u << png << asRead << png << QColor();
  QTest::newRow("image file data that is no image")
      << 1081u << 0u << QByteArray(1000, 'x') << asRead << QByteArray() << QColor();
  // Big-endian 0xF800: red 31 becomes 248, green and blue are 0.
  QTest::newRow("raw 5-6-5 big-endian under 1023")
      << 1023u << 0u << Repeated({0xF8, 0x00}, 176 * 132) << asRead << QByteArray() << QColor(248, 0, 0);
  // After 8 skipped zero bytes, little-endian 0x07E0 has green 63, which becomes 252.
  QTest::newRow("raw 5-6-5 little-endian under 1024")
      << 1024u << 8u << QByteArray(8, 0) + Repeated({0xE0, 0x07}, 320 * 240) << asRead << QByteArray()
      << QColor(0, 252, 0);
  // 0xFFD8 read as big-endian 5-6-5 gives red 31 as 248, green 62 as 248 and blue 24 as 192, so
  // raw data that opens with a JPEG marker must still be taken as pixels.
  QTest::newRow("raw 5-6-5 that begins like a JPEG")
      << 1023u << 0u << Repeated({0xFF, 0xD8}, 176 * 132) << asRead << QByteArray() << QColor(248, 248, 192);
  // A raw rendition one byte short of width × height × 2 gives no picture.
  QTest::newRow("raw 5-6-5 one byte short")
      << 1024u << 0u << Repeated({0xE0, 0x07}, 320 * 240).chopped(1) << asRead << QByteArray() << QColor();
  QTest::newRow("RGB555 at an offset")
      << 3008u << 10u << QByteArray(10, 0) + Repeated({0x1F, 0x7C}, 640 * 480) << asRead << QByteArray()
      << QColor(248, 0, 248);
  QTest::newRow("YUV422 ending early")
      << 1019u << 0u << Repeated({128, 255, 128, 255}, 720 * 480 / 2).chopped(1) << asRead << QByteArray()
      << QColor();
  // Video range: luma 126 is 1.164383 x 110 = 128.08 above black.
  QTest::newRow("YUV420 grey") << 1067u << 0u
                               << QByteArray(720 * 480, char(126)) + QByteArray(720 * 480 / 2, char(128))
                               << asRead << QByteArray() << QColor(128, 128, 128);
  // An offset beyond the file's 100 bytes gives no picture.
  QTest::newRow("offset past the end")
      << 3008u << 1000000u << QByteArray(100, 0) << asRead << QByteArray() << QColor();
  // Pixel format 5 is forced onto the record after loading and must give no picture.
  QTest::newRow("pixel format 5") << 3008u << 0u << Repeated({0x1F, 0x7C}, 640 * 480) << std::optional<int>(5)
                                  << QByteArray() << QColor();
}

// Three outcomes. With neither sameAs nor a valid colour there must be no picture; with sameAs the
// whole image must match Qt's decoding; otherwise the size and every 5th column of every 7th row
// must be the solid colour.
void LoaderTest::pictures() {
  QFETCH(quint32, formatId);
  QFETCH(quint32, offset);
  QFETCH(QByteArray, file);
  QFETCH(std::optional<int>, pixelFormat);
  QFETCH(QByteArray, sameAs);
  QFETCH(QColor, solid);
  OneImageDevice tree(formatId, offset, file);
  QVERIFY(tree.written);
  const auto format = tree.Format();
  QVERIFY(format);
  // The record's format is overwritten only after loading and before decoding, so decoding sees a
  // value that loading itself did not set.
  if (pixelFormat) format->_pixelFormat = static_cast<GlobalEnums::PixelFormat>(*pixelFormat);
  const auto picture = format->PictureFromFile();
  if (sameAs.isEmpty() && !solid.isValid()) {
    QVERIFY(!picture);
    return;
  }
  QVERIFY(picture);
  if (!sameAs.isEmpty()) {
    QCOMPARE(picture->Image(), QImage::fromData(sameAs).convertToFormat(QImage::Format_RGB32));
    return;
  }
  QCOMPARE(picture->Width(), int(format->Width()));
  QCOMPARE(picture->Height(), int(format->Height()));
  for (int y = 0; y < picture->Height(); y += 7)
    for (int x = 0; x < picture->Width(); x += 5)
      QCOMPARE(QColor(picture->Pixel(x, y)), solid);
}

// The record names a thumbnail file that was never written, so decoding must throw
// RuntimeException.
void LoaderTest::missingThumbnailFileRaises() {
  OneImageDevice tree(3008, 0, QByteArray(), false);
  const auto format = tree.Format();
  QVERIFY(format);
  // The failed copy or the open of the missing copy raises; the loader catches nothing.
  QVERIFY_THROWS_EXCEPTION(RuntimeException, format->PictureFromFile());
}

QTEST_GUILESS_MAIN(LoaderTest)
#include "LoaderTest.moc"
