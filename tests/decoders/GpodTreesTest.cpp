// Pictures of the trees libgpod writes: exact against the pixel rules applied
// to the bytes libgpod stored, and coarse against the source pictures, which
// catches a wrong field, plane or byte order that an exact self-check would share.
#include <AppServices.h>
#include <ArtworkHelper.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <Picture.h>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>
#include <Volumes.h>
#include <iPod.h>
#include <iPodImage.h>
#include <iPodImageFormat.h>

namespace {

using GlobalEnums::PixelFormat;

// Tree puts one model's tree in place as a registered volume, with the app installed from a fresh
// temporary data folder; the destructor undoes both, and the app is cleared before the members
// (and so the app itself) are destroyed.
struct Tree {
  explicit Tree(const QString& model) : root(QStringLiteral(SNAPWICK_GPOD_TREES "/") + model) {
    // data is declared before app, so the temporary folder already exists when the app is built
    // from its path here.
    app = std::make_unique<StandInApp>(FolderItem(data.path()));
    SetApp(app.get());
    Volumes::Register(root);
  }
  ~Tree() {
    Volumes::Unregister(root);
    SetApp(nullptr);
  }
  QString root;
  QTemporaryDir data;
  std::unique_ptr<StandInApp> app;
};

// The cast gives 0..255; a plain char may be signed, and a byte such as 0xF8 would then turn
// negative and spoil the shifts and ors below.
int At(const QByteArray& b, qint64 i) {
  return static_cast<unsigned char>(b[i]);
}

// The pixel rules, written out plainly from the layouts, pixel by pixel.
QRgb Expected(const QByteArray& file, qint64 s, const iPodImageFormat& format, int x, int y) {
  // n is the pixel count of one frame; it is the byte offset of the second field in YUV422 and of
  // the chroma planes in YUV420.
  const qint64 w = format.Width(), h = format.Height();
  const qint64 n = w * h;
  switch (format.PixelFormat()) {
  case PixelFormat::RGB555: {
    // Little-endian 16-bit, five bits per channel, each shifted up by 3 with no low bits filled
    // in: bytes 0x1F 0x7C give v = 0x7C1F, so red 31 becomes 248, green 0 and blue 31 becomes 248.
    const int v = At(file, s + 2 * (y * w + x)) | At(file, s + 2 * (y * w + x) + 1) << 8;
    return qRgb(((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3);
  }
  case PixelFormat::YUV422Interlaced: {
    // Even rows are stored first as one field and odd rows after it, from byte n; each stored row
    // is 2*w bytes. For example, w = 720 and y = 3 gives n + 1440.
    const qint64 row = y % 2 == 0 ? (y / 2) * 2 * w : n + (y / 2) * 2 * w;
    // Two neighbouring pixels share one 4-byte group, and x - x % 2 picks the pair's even pixel.
    // For example, x = 5 gives the group 8 bytes into the row.
    const qint64 g = s + row + 2 * (x - x % 2);
    // The group is read as one big-endian 32-bit word and split into the even or the odd pixel by
    // ArtworkHelper.
    const auto group = static_cast<qint32>(qFromBigEndian<quint32>(file.constData() + g));
    return x % 2 == 0 ? ArtworkHelper::CLCL2RGBEven(group) : ArtworkHelper::CLCL2RGBOdd(group);
  }
  case PixelFormat::YUV420Planar: {
    // The luma plane (n bytes) is followed by two chroma planes of n/4 bytes each, each of them
    // w/2 wide, with one chroma sample per 2x2 block. For example, w = 720, x = 5 and y = 3 give c
    // = 360 + 2 = 362.
    const qint64 c = (y / 2) * (w / 2) + x / 2;
    return ArtworkHelper::YUV2RGB1067(At(file, s + y * w + x), At(file, s + n + c),
                                      At(file, s + n + n / 4 + c));
  }
  // Any other pixel format is read as 16-bit 5-6-5; ids 1013 and 1023 store the high byte first
  // and all others the low byte first. Green has six bits shifted up by 2, so 63 becomes 252.
  default: { // raw 5-6-5 under an image-file id
    const qint64 p = s + 2 * (y * w + x);
    const bool big = format.FormatId() == 1013 || format.FormatId() == 1023;
    const int v = big ? At(file, p) << 8 | At(file, p + 1) : At(file, p + 1) << 8 | At(file, p);
    return qRgb(((v >> 11) & 31) << 3, ((v >> 5) & 63) << 2, (v & 31) << 3);
  }
  }
}

// Each of red, green and blue must lie within the tolerance on its own; alpha is not compared.
bool Near(QRgb a, QRgb b, int tolerance) {
  return qAbs(qRed(a) - qRed(b)) <= tolerance && qAbs(qGreen(a) - qGreen(b)) <= tolerance &&
         qAbs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Each manifest line "source <id> <path>" maps the id to the path under root, where the path is
// the third space-separated field. A missing manifest gives an empty map, and a non-numeric id
// becomes 0.
QMap<quint32, QString> Sources(const QString& root) {
  QMap<quint32, QString> sources;
  QFile manifest(root + QStringLiteral("/manifest.txt"));
  if (!manifest.open(QIODevice::ReadOnly)) return sources;
  for (const QByteArray& line : manifest.readAll().split('\n'))
    if (line.startsWith("source "))
      sources[line.split(' ').value(1).toUInt()] =
          root + QLatin1Char('/') + QString::fromUtf8(line.split(' ').value(2));
  return sources;
}

} // namespace

class GpodTreesTest : public QObject {
  Q_OBJECT

private slots:
  void largestFormats_data();
  void largestFormats();
  void libgpodReaderAgrees_data();
  void libgpodReaderAgrees();
};

// Each row gives a tree's folder name and the format id that every image's largest rendition must
// carry.
void GpodTreesTest::largestFormats_data() {
  QTest::addColumn<QString>("model");
  QTest::addColumn<quint32>("largestId");
  QTest::newRow("iPod photo, YUV422 interlaced") << "xA446" << 1019u;
  QTest::newRow("iPod photo 2, YUV422 interlaced") << "x9585" << 1019u;
  QTest::newRow("video, YUV420 planar") << "xB029" << 1067u;
  QTest::newRow("RGB555") << "xB046" << 3008u;
  QTest::newRow("nano 1st generation, RGB565 big-endian") << "xA099" << 1023u;
  QTest::newRow("RGB565 little-endian 320x240") << "xB754" << 1024u;
  QTest::newRow("RGB565 little-endian 384x384") << "xC031" << 1087u;
}

void GpodTreesTest::largestFormats() {
  QFETCH(QString, model);
  QFETCH(quint32, largestId);
  Tree tree(model);
  const auto sources = Sources(tree.root);
  QVERIFY2(!sources.isEmpty(), qPrintable(tree.root + " has no manifest"));
  const auto device = iPod::CreateiPod(FolderItem(tree.root));
  QVERIFY(device && device->Photos() && !device->Photos()->Albums().empty());
  const auto images = device->Photos()->Albums().front()->Images();
  // The image count must equal the manifest's source count, so a photo left out of the database
  // fails here.
  QCOMPARE(int(images.size()), sources.size());
  for (const auto& image : images) {
    const auto format = image->LargestFormat();
    QVERIFY(format);
    QCOMPARE(format->FormatId(), largestId);
    const auto picture = format->PictureFromFile();
    QVERIFY2(picture, qPrintable(QStringLiteral("image %1 gives no picture").arg(image->Id())));
    QCOMPARE(picture->Width(), int(format->Width()));
    QCOMPARE(picture->Height(), int(format->Height()));

    // FilePath is a colon path relative to the Photos folder; its colons are turned into slashes
    // to reach the file on disk.
    QFile file(tree.root + QStringLiteral("/Photos/") +
               format->FilePath().replace(QLatin1Char(':'), QLatin1Char('/')));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    int mismatches = 0;
    for (int y = 0; y < picture->Height(); ++y)
      for (int x = 0; x < picture->Width(); ++x)
        mismatches += picture->Pixel(x, y) != Expected(bytes, format->FileOffset(), *format, x, y);
    QCOMPARE(mismatches, 0);

    // The top-white, bottom-black photo: full-height renditions split exactly at row 240.
    if (sources.value(image->Id()).endsWith(QLatin1String("photo2.png")) && picture->Height() == 480) {
      for (int y = 0; y < 480; ++y) {
        const QRgb c = picture->Pixel(picture->Width() / 2, y);
        QVERIFY2(y < 240 ? qGray(c) > 225 : qGray(c) < 30,
                 qPrintable(QStringLiteral("row %1: %2").arg(y).arg(c, 8, 16)));
      }
    }

    // Quadrant centres against the source picture (libgpod scales, and may pad).
    const QImage source(sources.value(image->Id()));
    QVERIFY(!source.isNull());
    // The sizes differ, so both pictures are sampled at the same fractions of their own size; the
    // 30-level tolerance per channel leaves room for scaling and colour conversion.
    for (const auto& [fx, fy] : {std::pair{0.25, 0.3}, {0.75, 0.3}, {0.25, 0.7}, {0.75, 0.7}}) {
      const QRgb ours = picture->Pixel(int(fx * picture->Width()), int(fy * picture->Height()));
      const QRgb theirs = source.pixel(int(fx * source.width()), int(fy * source.height()));
      QVERIFY2(Near(ours, theirs, 30), qPrintable(QStringLiteral("image %1 at (%2, %3): %4 against source %5")
                                                      .arg(image->Id())
                                                      .arg(fx)
                                                      .arg(fy)
                                                      .arg(ours, 8, 16)
                                                      .arg(theirs, 8, 16)));
    }
  }
}

// Only the three YUV trees are compared with the peer reader.
void GpodTreesTest::libgpodReaderAgrees_data() {
  QTest::addColumn<QString>("model");
  QTest::newRow("iPod photo, YUV422 interlaced") << "xA446";
  QTest::newRow("iPod photo 2, YUV422 interlaced") << "x9585";
  QTest::newRow("video, YUV420 planar") << "xB029";
}

// libgpod's own reader as an independent peer of the YUV colours: its pictures
// leave out the padding at both sides of the TV frame, the rest agrees within
// a few levels.
void GpodTreesTest::libgpodReaderAgrees() {
  QFETCH(QString, model);
  Tree tree(model);
  QTemporaryDir out;
  QProcess peer;
  // The export tool gets the tree, an output folder and --png; not finishing within 60000 ms or a
  // non-zero exit fails the row.
  peer.start(QStringLiteral(SNAPWICK_GPOD_EXPORT), {tree.root, out.path(), QStringLiteral("--png")});
  QVERIFY(peer.waitForFinished(60000));
  QCOMPARE(peer.exitCode(), 0);
  QMap<quint32, QString> theirs;
  QDirIterator files(out.path(), {QStringLiteral("*.png")}, QDir::Files, QDirIterator::Subdirectories);
  while (files.hasNext()) {
    const QString path = files.next();
    // The id is the last space-separated word of the file name with its last suffix dropped, for
    // example "Photo 42.png" gives 42; a name that does not end in a number maps to 0.
    theirs[QFileInfo(path).completeBaseName().section(QLatin1Char(' '), -1).toUInt()] = path;
  }
  QVERIFY(!theirs.isEmpty());
  const auto device = iPod::CreateiPod(FolderItem(tree.root));
  for (const auto& image : device->Photos()->Albums().front()->Images()) {
    // Images without a peer picture are skipped; the only requirement is that at least one picture
    // was exported.
    if (!theirs.contains(image->Id())) continue;
    const auto ours = image->LargestFormat()->PictureFromFile();
    QVERIFY(ours);
    // Converted to RGB32 so that pixel() gives values comparable with ours.
    const QImage peerPicture = QImage(theirs.value(image->Id())).convertToFormat(QImage::Format_RGB32);
    QCOMPARE(peerPicture.height(), ours->Height());
    // The peer picture lacks equal padding on both sides, so ours is entered at half the width
    // difference. For example, 720 against 640 gives left = 40.
    const int left = (ours->Width() - peerPicture.width()) / 2;
    QVERIFY(left >= 0);
    int largest = 0;
    double sum = 0;
    for (int y = 0; y < peerPicture.height(); ++y)
      for (int x = 0; x < peerPicture.width(); ++x) {
        const QRgb a = ours->Pixel(x + left, y), b = peerPicture.pixel(x, y);
        // The largest difference over all channels must be at most 3 levels, and the mean over 3 ×
        // width × height values must stay below 1.
        for (const int d : {qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b)}) {
          largest = std::max(largest, std::abs(d));
          sum += std::abs(d);
        }
      }
    const double mean = sum / (3.0 * peerPicture.width() * peerPicture.height());
    QVERIFY2(
        largest <= 3 && mean < 1.0,
        qPrintable(QStringLiteral("image %1: largest %2, mean %3").arg(image->Id()).arg(largest).arg(mean)));
  }
}

QTEST_GUILESS_MAIN(GpodTreesTest)
#include "GpodTreesTest.moc"
