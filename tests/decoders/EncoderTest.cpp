// The export's encoder on hand-made renditions of every layout: the JPEG file
// it writes shows the picture the pixel decoders give, image files go through
// TurboJPEG or Qt's reader, and what gives no picture says why.
#include "ArtworkHelper.h"
#include "ArtworkPixels.h"
#include "BinaryStream.h"
#include "JpegCodec.h"
#include "Picture.h"
#include "RenditionEncoder.h"
#include "RenditionMaker.h"
#include "VectorWidths.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <turbojpeg.h>
#include <vector>

namespace {

using GlobalEnums::PixelFormat;

// Smooth gradients and a block of colour: little JPEG loss, every channel used.
QImage Photo(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const bool block = x > width / 3 && x < width / 2 && y > height / 3 && y < height * 2 / 3;
      image.setPixel(x, y, block ? qRgb(200, 40, 60) : qRgb(x * 255 / width, y * 255 / height, 128));
    }
  return image;
}

QByteArray Saved(const QImage& image, const char* format, bool progressive = false) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.setProgressiveScanWrite(progressive);
  writer.write(image);
  return bytes;
}

// A YCCK (CMYK) JPEG, which TurboJPEG cannot turn into RGB.
QByteArray Cmyk(int width, int height) {
  std::vector<unsigned char> pixels(std::size_t(width) * height * 4);
  for (std::size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<unsigned char>(i % 4 == 3 ? 20 : (i / 4) % 200);
  tjhandle handle = tjInitCompress();
  unsigned char* jpeg = nullptr;
  unsigned long size = 0;
  tjCompress2(handle, pixels.data(), width, 0, height, TJPF_CMYK, &jpeg, &size, TJSAMP_444, 90, 0);
  const QByteArray bytes(reinterpret_cast<const char*>(jpeg), qsizetype(size));
  tjFree(jpeg);
  tjDestroy(handle);
  return bytes;
}

// The picture the pixel decoders make of a rendition.
QImage Decoded(const RenditionFacts& facts, const QByteArray& data) {
  BinaryStream stream(data);
  std::shared_ptr<Picture> picture;
  switch (facts.Format) {
  case PixelFormat::RGB555:
    picture = ArtworkHelper::String3008RGB555ToPicture(stream, facts.Width, facts.Height);
    break;
  case PixelFormat::YUV422Interlaced:
    picture = ArtworkHelper::String1019ToPicture(stream, facts.Width, facts.Height);
    break;
  case PixelFormat::YUV420Planar:
    picture = ArtworkHelper::String1067ToPicture(stream, facts.Width, facts.Height);
    break;
  case PixelFormat::ImageFileData:
    if (!data.startsWith("\xFF\xD8") && !data.startsWith("\x89PNG")) {
      picture = ArtworkHelper::RGB565ToPicture(data, facts.Width, facts.Height,
                                               ArtworkHelper::RGB565IsBigEndian(facts.FormatId));
      break;
    }
    [[fallthrough]];
  case PixelFormat::FullResolution:
    picture = ArtworkHelper::String1081RGB555ToPicture(data);
    break;
  }
  return picture ? picture->Image() : QImage();
}

double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * a.width() * a.height());
}

QImage FromEncoder(const RenditionEncoder& encoder) {
  return QImage::fromData(
             QByteArray(reinterpret_cast<const char*>(encoder.Data()), qsizetype(encoder.Size())))
      .convertToFormat(QImage::Format_RGB32);
}

RenditionFacts Facts(PixelFormat format, int width, int height, quint32 id = 0) {
  return {format, width, height, id};
}

// The three 16-bit layouts: how the database names each, how the fixture
// writes it, how the pixel rules read it.
struct SixteenBit {
  const char* Name;
  PixelFormat Format;
  quint32 FormatId;
  Layout Made;
  ArtworkPixels::Layout Read;
};
const SixteenBit kSixteenBit[] = {
    {"RGB555", PixelFormat::RGB555, 3008, Layout::RGB555, ArtworkPixels::Layout::RGB555},
    {"5-6-5 little-endian", PixelFormat::ImageFileData, 1087, Layout::RGB565,
     ArtworkPixels::Layout::RGB565Little},
    {"5-6-5 big-endian", PixelFormat::ImageFileData, 1023, Layout::RGB565BigEndian,
     ArtworkPixels::Layout::RGB565Big},
};

const std::uint8_t* Bytes(const QByteArray& data) {
  return reinterpret_cast<const std::uint8_t*>(data.constData());
}

// The pixels the pixel rules make of a 16-bit rendition, B G R X in memory.
std::vector<ArtworkPixels::Rgb> Pixels(ArtworkPixels::Layout layout, const QByteArray& data, int width,
                                       int height) {
  std::vector<ArtworkPixels::Rgb> pixels(std::size_t(width) * height);
  ArtworkPixels::ToRgb(layout, Bytes(data), width, height, pixels.data(), width, false);
  return pixels;
}

} // namespace

Q_DECLARE_METATYPE(RenditionFacts)
Q_DECLARE_METATYPE(ArtworkPixels::Layout)

class EncoderTest : public QObject {
  Q_OBJECT

  // A row per layout; with `originals`, also the JPEG files stored at full
  // resolution, which the encoder decodes itself.
  static void AddRenditions(bool originals) {
    QTest::addColumn<RenditionFacts>("facts");
    QTest::addColumn<QByteArray>("data");
    const QImage photo = Photo(720, 480), small = Photo(384, 384);
    QTest::newRow("RGB555") << Facts(PixelFormat::RGB555, 640, 480)
                            << MakeRendition(Photo(640, 480), Layout::RGB555);
    QTest::newRow("YUV422 interlaced, from its planes")
        << Facts(PixelFormat::YUV422Interlaced, 720, 480) << MakeRendition(photo, Layout::YUV422Interlaced);
    QTest::newRow("YUV420 planar, from its planes")
        << Facts(PixelFormat::YUV420Planar, 720, 480) << MakeRendition(photo, Layout::YUV420Planar);
    // Its chroma rows are 359.5 samples long, as the device lays them out.
    QTest::newRow("YUV420 planar of an odd size")
        << Facts(PixelFormat::YUV420Planar, 719, 479) << MakeRendition(Photo(719, 479), Layout::YUV420Planar);
    QTest::newRow("raw 5-6-5 little-endian")
        << Facts(PixelFormat::ImageFileData, 384, 384, 1087) << MakeRendition(small, Layout::RGB565);
    QTest::newRow("raw 5-6-5 big-endian") << Facts(PixelFormat::ImageFileData, 176, 132, 1023)
                                          << MakeRendition(Photo(176, 132), Layout::RGB565BigEndian);
    if (originals) {
      QTest::newRow("JPEG original 4:2:0")
          << Facts(PixelFormat::FullResolution, 0, 0) << Saved(photo, "jpeg");
      QTest::newRow("JPEG original of an odd size")
          << Facts(PixelFormat::FullResolution, 0, 0) << Saved(Photo(333, 201), "jpeg");
      QTest::newRow("progressive JPEG original")
          << Facts(PixelFormat::FullResolution, 0, 0) << Saved(photo, "jpeg", true);
      QTest::newRow("greyscale JPEG original")
          << Facts(PixelFormat::FullResolution, 0, 0)
          << Saved(photo.convertToFormat(QImage::Format_Grayscale8), "jpeg");
      QTest::newRow("CMYK JPEG, read by Qt") << Facts(PixelFormat::FullResolution, 0, 0) << Cmyk(64, 48);
    }
    QTest::newRow("PNG image file") << Facts(PixelFormat::ImageFileData, 640, 480) << Saved(photo, "png");
  }

private slots:
  void jpegShowsTheDecodedPicture_data() { AddRenditions(true); }
  void jpegShowsTheDecodedPicture() {
    QFETCH(RenditionFacts, facts);
    QFETCH(QByteArray, data);
    const QImage expected = Decoded(facts, data);
    QVERIFY(!expected.isNull());
    RenditionEncoder encoder;
    QString why;
    QVERIFY2(encoder.Encode(facts, data, &why), qPrintable(why));
    QVERIFY(QByteArray(reinterpret_cast<const char*>(encoder.Data()), 3) == "\xFF\xD8\xFF");
    const double difference = MeanDifference(FromEncoder(encoder), expected);
    QVERIFY2(difference >= 0 && difference < 3.0, qPrintable(QString::number(difference)));
    // The same again from the kept buffers.
    QVERIFY(encoder.Encode(facts, data, &why));
    QCOMPARE(MeanDifference(FromEncoder(encoder), expected), difference);
  }

  // PNG files hold the decoders' colours exactly. Not those of JPEG originals:
  // the encoder's JPEG decoder may round differently from Qt's.
  void pngHoldsTheDecodedPicture_data() { AddRenditions(false); }
  void pngHoldsTheDecodedPicture() {
    QFETCH(RenditionFacts, facts);
    QFETCH(QByteArray, data);
    RenditionEncoder encoder(RenditionEncoder::Output::Png);
    QString why;
    QVERIFY2(encoder.Encode(facts, data, &why), qPrintable(why));
    QCOMPARE(FromEncoder(encoder), Decoded(facts, data).convertToFormat(QImage::Format_RGB32));
  }

  void noPictureSaysWhy_data() {
    QTest::addColumn<RenditionFacts>("facts");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("why");
    const QByteArray jpeg = Saved(Photo(200, 100), "jpeg");
    QByteArray huge = jpeg;
    // The frame header of a picture far beyond the limit: 30000 x 30000.
    const qsizetype frame = huge.indexOf("\xFF\xC0");
    huge[frame + 5] = huge[frame + 7] = char(0x75);
    huge[frame + 6] = huge[frame + 8] = char(0x30);
    QTest::newRow("JPEG cut short") << Facts(PixelFormat::FullResolution, 0, 0)
                                    << jpeg.left(jpeg.size() * 2 / 3) << "ends before its end marker";
    QTest::newRow("picture too large") << Facts(PixelFormat::FullResolution, 0, 0) << huge << "30000 x 30000";
    QTest::newRow("not an image") << Facts(PixelFormat::FullResolution, 0, 0) << QByteArray(100, 'x')
                                  << "not a JPEG or PNG picture";
    QTest::newRow("neither image nor raw pixels")
        << Facts(PixelFormat::ImageFileData, 320, 240, 1024) << QByteArray(1000, 'x')
        << "nor 153600 bytes of raw pixels";
    QTest::newRow("YUV420 ending early") << Facts(PixelFormat::YUV420Planar, 720, 480)
                                         << QByteArray(518399, 16) << "expected 518400 bytes, found 518399";
    QTest::newRow("YUV422 ending early") << Facts(PixelFormat::YUV422Interlaced, 720, 480)
                                         << QByteArray(720 * 480, 16) << "expected 691200 bytes";
    QTest::newRow("no size in the table")
        << Facts(PixelFormat::RGB555, 0, 0) << QByteArray(100, 0) << "no picture of 0 x 0";
    QTest::newRow("unknown pixel format")
        << Facts(static_cast<PixelFormat>(5), 2, 2) << QByteArray(100, 0) << "pixel format 5 has no decoder";
  }
  void noPictureSaysWhy() {
    QFETCH(RenditionFacts, facts);
    QFETCH(QByteArray, data);
    QFETCH(QString, why);
    RenditionEncoder encoder;
    QString reason;
    QVERIFY(!encoder.Encode(facts, data, &reason));
    QVERIFY2(reason.contains(why), qPrintable(reason));
  }

  // The planes the encoder is given for a 16-bit rendition are those TurboJPEG
  // makes itself of its pixels: a picture of every stored word, and 30 pixels
  // wide, which leaves work for each width of vector and for single pixels.
  void sixteenBitPlanesAreTurboJpegsOwn_data() {
    QTest::addColumn<bool>("wide");
    QTest::addColumn<ArtworkPixels::Layout>("layout");
    QTest::addColumn<QSize>("size");
    for (const SixteenBit& kind : kSixteenBit)
      for (const QSize size : {QSize(256, 256), QSize(30, 4)})
        AddVectorWidths(
            QStringLiteral("%1, %2 x %3").arg(QLatin1String(kind.Name)).arg(size.width()).arg(size.height()),
            [&](QTestData& row) { row << kind.Read << size; });
  }
  void sixteenBitPlanesAreTurboJpegsOwn() {
    QFETCH(bool, wide);
    QFETCH(ArtworkPixels::Layout, layout);
    QFETCH(QSize, size);
    if (WideVectorsMissing(wide)) QSKIP("this processor has no 256-bit vectors");
    const VectorWidth vectors(wide);
    const int width = size.width(), height = size.height();
    // Each word once in 256 x 256, scattered by an odd multiplier.
    QByteArray data;
    for (int i = 0; i < width * height; ++i) {
      const auto word = static_cast<quint16>(i * 40503u + 12345u);
      data.append(char(word & 0xFF)).append(char(word >> 8));
    }
    const int chroma = width / 2 * (height / 2);
    QByteArray ours(width * height + 2 * chroma, 0), theirs(ours.size(), 0);
    auto* o = reinterpret_cast<std::uint8_t*>(ours.data());
    ArtworkPixels::ToJpegPlanes(layout, Bytes(data), width, height, o, o + width * height,
                                o + width * height + chroma);
    auto pixels = Pixels(layout, data, width, height);
    auto* t = reinterpret_cast<unsigned char*>(theirs.data());
    unsigned char* planes[3] = {t, t + width * height, t + width * height + chroma};
    tjhandle handle = tjInitCompress();
    QCOMPARE(tjEncodeYUVPlanes(handle, reinterpret_cast<unsigned char*>(pixels.data()), width, width * 4,
                               height, TJPF_BGRX, planes, nullptr, TJSAMP_420, 0),
             0);
    tjDestroy(handle);
    for (int i = 0; i < ours.size(); ++i)
      if (ours[i] != theirs[i])
        QFAIL(qPrintable(QStringLiteral("byte %1 of the planes: %2 against TurboJPEG's %3")
                             .arg(i)
                             .arg(quint8(ours[i]))
                             .arg(quint8(theirs[i]))));
  }

  // A 16-bit rendition gives the very JPEG file its pixels give, whether the
  // encoder takes its planes (widths in whole blocks of 16, even heights) or
  // its pixels (the rest).
  void sixteenBitRenditionsMakeTheirPixelsFile_data() {
    QTest::addColumn<RenditionFacts>("facts");
    QTest::addColumn<ArtworkPixels::Layout>("layout");
    QTest::addColumn<QByteArray>("data");
    for (const SixteenBit& kind : kSixteenBit)
      for (const QSize size : {QSize(176, 132), QSize(384, 336), QSize(16, 2), QSize(50, 40), QSize(48, 17)})
        QTest::newRow(qPrintable(
            QStringLiteral("%1, %2 x %3").arg(QLatin1String(kind.Name)).arg(size.width()).arg(size.height())))
            << Facts(kind.Format, size.width(), size.height(), kind.FormatId) << kind.Read
            << MakeRendition(Photo(size.width(), size.height()), kind.Made);
  }
  void sixteenBitRenditionsMakeTheirPixelsFile() {
    QFETCH(RenditionFacts, facts);
    QFETCH(ArtworkPixels::Layout, layout);
    QFETCH(QByteArray, data);
    RenditionEncoder encoder;
    QString why;
    QVERIFY2(encoder.Encode(facts, data, &why), qPrintable(why));
    const auto pixels = Pixels(layout, data, facts.Width, facts.Height);
    JpegCodec codec;
    QVERIFY2(codec.EncodeBgrx(reinterpret_cast<const std::uint8_t*>(pixels.data()), facts.Width,
                              facts.Width * 4, facts.Height, &why),
             qPrintable(why));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(encoder.Data()), qsizetype(encoder.Size())),
             QByteArray(reinterpret_cast<const char*>(codec.Data()), qsizetype(codec.Size())));
  }

  // Raw 5-6-5 pixels that happen to begin like a JPEG file are read as pixels.
  void rawPixelsThatBeginLikeAJpeg() {
    QByteArray raw;
    for (int i = 0; i < 176 * 132; ++i)
      raw.append(char(0xFF)).append(char(0xD8));
    RenditionEncoder encoder;
    QString why;
    QVERIFY2(encoder.Encode(Facts(PixelFormat::ImageFileData, 176, 132, 1023), raw, &why), qPrintable(why));
    const QImage picture = FromEncoder(encoder);
    QCOMPARE(picture.size(), QSize(176, 132));
    QVERIFY(std::abs(qRed(picture.pixel(80, 60)) - 248) <= 3);
  }

  // What the export reads for a full-resolution rendition runs to the end of
  // the thumbnail file; the encoder's memory estimate comes from the file's header.
  void originalsAreCutAtTheirEnd() {
    const QByteArray jpeg = Saved(Photo(320, 200), "jpeg");
    QByteArray data = jpeg + QByteArray(1 << 20, 'z');
    RenditionEncoder::ShedTrailingBytes(data);
    QCOMPARE(data, jpeg);
    QCOMPARE(RenditionEncoder::ImageFileSize(jpeg), QSize(320, 200));
    QCOMPARE(RenditionEncoder::ImageFileSize(Saved(Photo(31, 17), "png")), QSize(31, 17));
    QVERIFY(!RenditionEncoder::ImageFileSize(QByteArray(100, 'x')).isValid());
    QVERIFY(RenditionEncoder::WorkingBytes(Facts(PixelFormat::FullResolution, 0, 0), jpeg.size(), jpeg) >=
            320 * 200 * 4);
  }
};

QTEST_GUILESS_MAIN(EncoderTest)
#include "EncoderTest.moc"
