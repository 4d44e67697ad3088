// Pictures: reading only JPEG and PNG, within the allocation limit; saving JPEG
// with a checked result.

#include "Picture.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTemporaryDir>
#include <QTest>

namespace {
QByteArray Encode(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, format);
  writer.write(image);
  return bytes;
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
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(qRgb(200, 10, 10));
    QString why;
    auto picture = Picture::FromData(Encode(image, format.constData()), &why);
    QCOMPARE(picture != nullptr, accepted);
    if (accepted) {
      QCOMPARE(picture->Width(), 8);
      QCOMPARE(picture->Height(), 4);
    } else {
      QVERIFY(!why.isEmpty());
    }
  }

  void damagedDataGivesNil() {
    QImage image(8, 8, QImage::Format_RGB32);
    QByteArray png = Encode(image, "png");
    QVERIFY(!Picture::FromData(png.left(20)));
    QVERIFY(!Picture::FromData(QByteArray()));
    QVERIFY(!Picture::FromData(QByteArray("\xFF\xD8\xFF garbage")));
  }

  void hugeDeclaredSizeIsRefused() {
    // A PNG header claiming 60000 x 60000 pixels: refused before any allocation.
    QImage image(1, 1, QImage::Format_RGB32);
    QByteArray png = Encode(image, "png");
    const QByteArray big = QByteArray::fromHex("0000ea600000ea60");
    png.replace(16, 8, big);
    QString why;
    QVERIFY(!Picture::FromData(png, &why));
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
    QVERIFY(qAbs(qRed(back.pixel(15, 0)) - 240) < 20);
    QCOMPARE(FolderItem(dir.path()).Children(), QStringList{"out.jpg"});
  }

  void failedSaveIsReported() {
    Picture picture(4, 4);
    QString why;
    QVERIFY(!picture.SaveAsJPEG(FolderItem("/nonexistent-folder/x.jpg"), &why));
    QVERIFY(!why.isEmpty());
  }
};

QTEST_GUILESS_MAIN(PictureTest)
#include "tst_picture.moc"
