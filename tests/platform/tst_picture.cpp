// Pictures: reading only JPEG and PNG, within the allocation limit; saving JPEG
// with a checked result.

#include "Picture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

namespace {
// The write is not checked: the bytes are whatever the writer put out, and empty if it wrote
// nothing, which the reader must refuse like any damaged data.
QByteArray Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.write(image);
  return bytes;
}
// The file with the size in its frame header (SOF0) replaced.
QByteArray WithJpegSize(QByteArray jpeg, quint16 width, quint16 height) {
  // Without that marker the result is empty bytes, and the reader refuses empty bytes.
  const qsizetype sof = jpeg.indexOf(QByteArray::fromHex("ffc0"));
  if (sof < 0) return {};
  // After the marker come two bytes of length and one of precision, then height and width, each
  // big-endian; 8000 becomes 0x1F, 0x40.
  const char size[4] = {char(height >> 8), char(height & 0xFF), char(width >> 8), char(width & 0xFF)};
  jpeg.replace(sof + 5, 4, QByteArray(size, 4));
  return jpeg;
}

// Most significant byte first, as PNG stores its numbers: 60000 gives 00 00 EA 60.
QByteArray BigEndian(quint32 v) {
  QByteArray out;
  for (int shift = 24; shift >= 0; shift -= 8)
    out.append(char((v >> shift) & 0xFF));
  return out;
}

// The CRC-32 a PNG chunk ends with.
quint32 Crc32(const QByteArray& bytes) {
  // Bitwise, in reflected form: `0u - (crc & 1u)` is all ones when the bit shifted out is 1 and
  // zero otherwise, so the polynomial is folded in without a branch.
  quint32 crc = 0xFFFFFFFFu;
  for (char c : bytes) {
    crc ^= quint8(c);
    for (int k = 0; k < 8; ++k)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The same for the header chunk (IHDR) of a PNG, its checksum mended.
QByteArray WithPngSize(QByteArray png, quint32 width, quint32 height) {
  // These offsets hold because IHDR must follow the 8-byte signature: length at 8, type at 12,
  // width at 16, height at 20, and its CRC at 29, after 13 data bytes.
  png.replace(16, 8, BigEndian(width) + BigEndian(height));
  png.replace(29, 4, BigEndian(Crc32(png.mid(12, 17)))); // over the chunk type and its 13 bytes
  return png;
}
} // namespace

class PictureTest : public QObject {
  Q_OBJECT

private slots:
  void readsOnlyJpegAndPng_data() {
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("png") << QByteArray("png") << true;
    QTest::newRow("jpeg") << QByteArray("jpeg") << true;
    QTest::newRow("bmp") << QByteArray("bmp") << false;
    QTest::newRow("gif-less ppm") << QByteArray("ppm") << false;
  }
  void readsOnlyJpegAndPng() {
    QFETCH(QByteArray, format);
    QFETCH(bool, accepted);
    // A size that is not square shows if width and height are swapped.
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(qRgb(200, 10, 10));
    QString why;
    auto picture = Picture::FromData(Encode(image, format.constData()), &why);
    QCOMPARE(picture != nullptr, accepted);
    if (accepted) {
      QCOMPARE(picture->Width(), 8);
      QCOMPARE(picture->Height(), 4);
    } else {
      // A refusal must always give a reason.
      QVERIFY(!why.isEmpty());
    }
  }

  void damagedDataGivesNil() {
    QImage image(8, 8, QImage::Format_RGB32);
    QByteArray png = Encode(image, "png");
    // Cut at 20 bytes, the PNG stops inside its header chunk, before the height is complete.
    QVERIFY(!Picture::FromData(png.left(20)));
    QVERIFY(!Picture::FromData(QByteArray()));
    QVERIFY(!Picture::FromData(QByteArray("\xFF\xD8\xFF garbage")));
  }

  // What a file's header claims is checked before anything is decoded.
  void claimedSizes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("accepted"); // invalid: refused
    // Large real images of sizes that must still be accepted, so the limits are seen not to refuse
    // them.
    QImage uniform(2000, 2000, QImage::Format_RGB32);
    uniform.fill(qRgb(40, 90, 200));
    QImage mono(2048, 2048, QImage::Format_Mono);
    mono.fill(0);
    QTest::newRow("uniform 2000 x 2000 JPEG, the largest rendition")
        << Encode(uniform, "jpeg") << QSize(2000, 2000);
    QTest::newRow("uniform 1-bit 2048 x 2048 PNG") << Encode(mono, "png") << QSize(2048, 2048);
    QImage tiny(8, 8, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    QTest::newRow("a few hundred bytes of JPEG claiming 65296 x 253")
        << WithJpegSize(Encode(tiny, "jpeg"), 65296, 253) << QSize();
    // The real 2000 x 2000 data is kept and only its header is changed, so a refusal must come
    // from the claim and not from the data.
    QTest::newRow("JPEG claiming 8000 x 8000")
        << WithJpegSize(Encode(uniform, "jpeg"), 8000, 8000) << QSize();
    QTest::newRow("PNG claiming 60000 x 60000") << WithPngSize(Encode(tiny, "png"), 60000, 60000) << QSize();
    QTest::newRow("PNG claiming 4097 x 4096") << WithPngSize(Encode(mono, "png"), 4097, 4096) << QSize();
  }
  void claimedSizes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, accepted);
    QString why;
    const auto picture = Picture::FromData(bytes, &why);
    QCOMPARE(picture ? QSize(picture->Width(), picture->Height()) : QSize(), accepted);
    // The word "claims" in the reason tells this refusal apart from a failed decode.
    if (!accepted.isValid()) QVERIFY2(why.contains(QLatin1String("claims")), qPrintable(why));
  }

  void savesJpegThroughATemporaryFile() {
    QTemporaryDir dir;
    Picture picture(16, 16);
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) picture.SetPixel(x, y, qRgb(x * 16, y * 16, 128));
    const FolderItem file(dir.filePath("out.jpg"));
    QString why;
    QVERIFY2(picture.SaveAsJPEG(file, &why), qPrintable(why));
    QImage back(file.NativePath());
    QCOMPARE(back.size(), QSize(16, 16));
    // The red of pixel (15, 0) was set to 15 * 16 = 240; the margin allows for JPEG's loss.
    QVERIFY(qAbs(qRed(back.pixel(15, 0)) - 240) < 20);
    // Only the finished file is left in the folder, with no temporary file beside it.
    QCOMPARE(FolderItem(dir.path()).Children(), QStringList{"out.jpg"});
  }

  void failedSaveIsReported() {
    Picture picture(4, 4);
    QString why;
    // The folder does not exist, so the save fails and must give a reason.
    QVERIFY(!picture.SaveAsJPEG(FolderItem("/nonexistent-folder/x.jpg"), &why));
    QVERIFY(!why.isEmpty());
  }
};

QTEST_GUILESS_MAIN(PictureTest)
#include "tst_picture.moc"
