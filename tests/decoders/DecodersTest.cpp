// The pixel decoders on hand-made bytes: colours, layouts, truncated data.
#include "ArtworkHelper.h"
#include "ArtworkPixels.h"
#include "BinaryStream.h"
#include "Picture.h"
#include "VectorWidths.h"

#include <QBuffer>
#include <QImageWriter>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

enum class Decoder { RGB555, YUV422, YUV420 };

// Bytes placed after `lead` bytes of filler, decoded from the stream positioned at the data.
std::shared_ptr<Picture> Decode(Decoder decoder, const QByteArray& data, int width, int height,
                                QString* why = nullptr, int lead = 7) {
  // The filler bytes before the data and the stream set to the data's first byte mean a decoder
  // that reads from the stream's start instead of its current position gets 0xAA filler and shows
  // wrong colours.
  BinaryStream stream(QByteArray(lead, char(0xAA)) + data);
  stream.SetPosition(lead);
  switch (decoder) {
  case Decoder::RGB555:
    return ArtworkHelper::String3008RGB555ToPicture(stream, width, height, why);
  case Decoder::YUV422:
    return ArtworkHelper::String1019ToPicture(stream, width, height, why);
  case Decoder::YUV420:
    return ArtworkHelper::String1067ToPicture(stream, width, height, why);
  }
  // Reached only when `decoder` holds a value outside the three enumerators.
  return nullptr;
}

// Each int is cut to one byte, so values 0 to 255 (for example 240) come out as the byte of that
// value.
QByteArray Bytes(std::initializer_list<int> values) {
  QByteArray bytes;
  for (int v : values)
    bytes.append(char(v));
  return bytes;
}

// Scattered bytes, so a wrong offset shows as a wrong colour.
QByteArray Ramp(int size) {
  QByteArray bytes;
  // A fixed seed, so every run builds the same bytes and a failure repeats.
  unsigned state = 12345;
  for (int i = 0; i < size; ++i) {
    state = state * 1664525u + 1013904223u;
    // Each step is a linear congruential update, and only the top byte of the state is kept.
    bytes.append(char(state >> 24));
  }
  return bytes;
}

int At(const QByteArray& bytes, int i) {
  // The cast to unsigned char makes bytes above 127 read as 128 to 255 instead of negative.
  return static_cast<unsigned char>(bytes[i]);
}

// Packs four bytes with the first in the top byte: {128, 16, 128, 235} gives 0x801080EB. Only the
// first byte is widened to QRgb before its shift, because an int holding 128 or more shifted left
// by 24 would overflow.
QRgb Group(const QByteArray& bytes, int offset) {
  return (QRgb(At(bytes, offset)) << 24) | (At(bytes, offset + 1) << 16) | (At(bytes, offset + 2) << 8) |
         At(bytes, offset + 3);
}

} // namespace

// Lets Decoder serve as a QTest data column in shortDataGivesNoPicture_data.
Q_DECLARE_METATYPE(Decoder)

class DecodersTest : public QObject {
  Q_OBJECT

private slots:
  void rgb555Colours_data();
  void rgb555Colours();
  void yuv422Colours_data();
  void yuv422Colours();
  void yuv420Colours_data();
  void yuv420Colours();
  void greyRampSpansTheFullRange();
  void jpegPlanes_data();
  void jpegPlanes();
  void rgb555Layout_data();
  void rgb555Layout();
  void yuv422Layout_data();
  void yuv422Layout();
  void yuv420Layout_data();
  void yuv420Layout();
  void shortDataGivesNoPicture_data();
  void shortDataGivesNoPicture();
  void imageFileData_data();
  void imageFileData();
  void rgb565_data();
  void rgb565();
};

void DecodersTest::rgb555Colours_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QColor>("expected");
  // The two bytes form a little-endian word: 0x1F, 0x7C gives 0x7C1F, with red in bits 14 to 10
  // (31), green in bits 9 to 5 (0) and blue in bits 4 to 0 (31). Each 5-bit channel is shifted
  // left by 3, so 31 becomes 248, not 255.
  QTest::newRow("magenta") << Bytes({0x1F, 0x7C}) << QColor(248, 0, 248);
  QTest::newRow("all bits") << Bytes({0xFF, 0xFF}) << QColor(248, 248, 248);
  QTest::newRow("top bit ignored") << Bytes({0x00, 0x80}) << QColor(0, 0, 0);
  QTest::newRow("green") << Bytes({0xE0, 0x03}) << QColor(0, 248, 0);
  // Word 0x0400 sets only bit 10, the lowest red bit, which gives red 1 << 3 = 8.
  QTest::newRow("lowest red bit") << Bytes({0x00, 0x04}) << QColor(8, 0, 0);
}

void DecodersTest::rgb555Colours() {
  QFETCH(QByteArray, bytes);
  QFETCH(QColor, expected);
  auto picture = Decode(Decoder::RGB555, bytes, 1, 1);
  QVERIFY(picture);
  QCOMPARE(QColor(picture->Pixel(0, 0)), expected);
}

// Video range (ITU-R BT.601): luma 16 is black and 235 white, the colour
// differences lie around 128.
void DecodersTest::yuv422Colours_data() {
  QTest::addColumn<QByteArray>("group"); // U, Y, V, Y in file order
  QTest::addColumn<QColor>("first");
  QTest::addColumn<QColor>("second");
  QTest::newRow("black and white") << Bytes({128, 16, 128, 235}) << QColor(0, 0, 0) << QColor(255, 255, 255);
  // Luma above 235 clamps to 255 instead of wrapping.
  QTest::newRow("above white") << Bytes({128, 255, 128, 255}) << QColor(255, 255, 255)
                               << QColor(255, 255, 255);
  QTest::newRow("lowest differences")
      << Bytes({0, 255, 0, 255}) << QColor(74, 255, 20) << QColor(74, 255, 20);
  QTest::newRow("blue difference") << Bytes({255, 128, 0, 128}) << QColor(0, 185, 255) << QColor(0, 185, 255);
  // The expected 254 shows the conversion's rounding, not a clamped 255.
  QTest::newRow("red") << Bytes({90, 81, 240, 81}) << QColor(254, 0, 0) << QColor(254, 0, 0);
  QTest::newRow("second luma") << Bytes({128, 255, 128, 0}) << QColor(255, 255, 255) << QColor(0, 0, 0);
}

void DecodersTest::yuv422Colours() {
  QFETCH(QByteArray, group);
  QFETCH(QColor, first);
  QFETCH(QColor, second);
  // U lands in the top byte. The cast turns a top byte of 128 or more into a negative word, and
  // the test passes the word that way to both conversions. Even takes the first luma of the group
  // and Odd the second.
  const auto word = static_cast<std::int32_t>(Group(group, 0));
  QCOMPARE(QColor(ArtworkHelper::CLCL2RGBEven(word)), first);
  QCOMPARE(QColor(ArtworkHelper::CLCL2RGBOdd(word)), second);
  // Height 2: the second field repeats the group for row 1.
  auto picture = Decode(Decoder::YUV422, group + group, 2, 2);
  QVERIFY(picture);
  // Row 0 comes from the first field and row 1 from the second. Because both fields hold the same
  // group, (0, 0) checks the first luma and (1, 1) the second.
  QCOMPARE(QColor(picture->Pixel(0, 0)), first);
  QCOMPARE(QColor(picture->Pixel(1, 1)), second);
}

void DecodersTest::yuv420Colours_data() {
  QTest::addColumn<int>("luma");
  QTest::addColumn<int>("u");
  QTest::addColumn<int>("v");
  QTest::addColumn<QColor>("expected");
  // Luma is scaled by 1.164383 from 16: 1.164383 × (128 − 16) = 130.4, which rounds to 130.
  QTest::newRow("grey") << 128 << 128 << 128 << QColor(130, 130, 130);
  QTest::newRow("black") << 16 << 128 << 128 << QColor(0, 0, 0);
  QTest::newRow("white") << 235 << 128 << 128 << QColor(255, 255, 255);
  QTest::newRow("below black, full chroma") << 0 << 255 << 255 << QColor(184, 0, 238);
  QTest::newRow("skin") << 200 << 100 << 150 << QColor(249, 207, 158);
  QTest::newRow("blue") << 128 << 255 << 0 << QColor(0, 185, 255);
  QTest::newRow("green") << 145 << 54 << 34 << QColor(0, 255, 1);
  // Each channel clamps on its own, so green can stay at 125 while red and blue hit 255.
  QTest::newRow("clamped high") << 255 << 255 << 255 << QColor(255, 125, 255);
}

void DecodersTest::yuv420Colours() {
  QFETCH(int, luma);
  QFETCH(int, u);
  QFETCH(int, v);
  QFETCH(QColor, expected);
  QCOMPARE(QColor(ArtworkHelper::YUV2RGB1067(luma, u, v)), expected);
  // A 2x2 picture is four luma bytes, then one U and one V byte for its single 2x2 block. All four
  // pixels share that chroma, so every pixel must equal `expected`.
  auto picture = Decode(Decoder::YUV420, Bytes({luma, luma, luma, luma, u, v}), 2, 2);
  QVERIFY(picture);
  for (int i = 0; i < 4; ++i)
    QCOMPARE(QColor(picture->Pixel(i % 2, i / 2)), expected);
}

// Luma 16 to 235 spreads over 0 to 255, grey all the way; outside it clamps.
void DecodersTest::greyRampSpansTheFullRange() {
  // The luma plane is 256 × 2 bytes. The two chroma planes that follow each hold 128 × 1 samples,
  // all set to the neutral 128.
  QByteArray planar(256 * 2, 0);
  for (int i = 0; i < 256; ++i)
    planar[i] = planar[256 + i] = char(i); // two rows of 256 luma levels
  planar += QByteArray(128 * 2, char(128));
  auto picture = Decode(Decoder::YUV420, planar, 256, 2);
  QVERIFY(picture);
  for (int y = 0; y < 256; ++y) {
    // The loop variable is the luma level, read as the column of row 1. For example, level 100
    // expects round(1.164383 × 84) = 98 in every channel.
    const QRgb c = picture->Pixel(y, 1);
    const int expected = std::clamp(int(std::nearbyint(1.164383 * (y - 16))), 0, 255);
    QCOMPARE(qRed(c), expected);
    QCOMPARE(qGreen(c), expected);
    QCOMPARE(qBlue(c), expected);
    // On neutral chroma the YUV2RGB1019 conversion must agree with what the planar decoder
    // produced.
    QCOMPARE(ArtworkHelper::YUV2RGB1019(y, 128, 128), c);
  }
  // Row 0 holds the same levels: 16 must give 0 and 235 must give 255.
  QCOMPARE(qRed(picture->Pixel(16, 0)), 0);
  QCOMPARE(qRed(picture->Pixel(235, 0)), 255);
}

// The planes a JPEG encoder takes: every stored level scaled to full range by
// the tables' rule, luma by 255/219 from 16, colour differences by 255/224 around 128.
// 70 and 86 wide leave tails after whole blocks of 32 and of 16, for every plane.
void DecodersTest::jpegPlanes_data() {
  QTest::addColumn<bool>("wide");
  QTest::addColumn<bool>("interlaced");
  QTest::addColumn<int>("width");
  // AddVectorWidths supplies the `wide` column, and the lambda appends the two columns after it.
  for (const int width : {70, 86}) {
    AddVectorWidths(QStringLiteral("YUV420 planar, %1 pixels").arg(width),
                    [&](QTestData& row) { row << false << width; });
    AddVectorWidths(QStringLiteral("YUV422 interlaced, %1 pixels").arg(width),
                    [&](QTestData& row) { row << true << width; });
  }
}

void DecodersTest::jpegPlanes() {
  QFETCH(bool, wide);
  QFETCH(bool, interlaced);
  QFETCH(int, width);
  // A row asking for 256-bit vectors is skipped on a processor without them, instead of failing.
  if (WideVectorsMissing(wide)) QSKIP("this processor has no 256-bit vectors");
  const VectorWidth vectors(wide);
  // The factor 1.164383 is 255/219. Level 235 gives 255 and level 0 gives −18.6, clamped to 0.
  const auto luma = [](int b) { return std::clamp(int(std::nearbyint(1.164383 * (b - 16))), 0, 255); };
  // The default rounding of nearbyint sends halves to even: level 16 gives 0.5, which becomes 0,
  // and level 240 gives 255.5, which becomes 256 and then clamps to 255.
  const auto chroma = [](int b) {
    return std::clamp(int(std::nearbyint(255.0 / 224.0 * (b - 128) + 128)), 0, 255);
  };
  // At least 280 chroma samples: every level.
  const int height = 16;
  // The interlaced layout takes two bytes per pixel and the planar one takes 1.5 (70 × 16 × 3 / 2
  // = 1680).
  QByteArray bytes = interlaced ? QByteArray(2 * width * height, 0) : QByteArray(width * height * 3 / 2, 0);
  const auto layout =
      interlaced ? ArtworkPixels::Layout::YUV422Interlaced : ArtworkPixels::Layout::YUV420Planar;
  // Luma i (row-major) is level i % 256; the chroma sample of block j holds j and 255 - j.
  QByteArray lumaOut(width * height, 0), blueOut(width * height / 4, 0), redOut(width * height / 4, 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // `block` is the row-major index of the pixel's 2x2 block, which is also the order of the
      // chroma output planes.
      const int level = (y * width + x) % 256, block = (y / 2) * (width / 2) + x / 2;
      const int u = block % 256, v = 255 - u;
      if (interlaced) {
        // Even rows go to the first field and odd rows to the second, which starts at width ×
        // height. Within a field, row y / 2 starts at (y / 2) × 2 × width, and each pixel pair
        // takes four bytes in the order U, Y, V, Y.
        char* g = bytes.data() + (y % 2 ? width * height : 0) + (y / 2) * 2 * width + 2 * (x - x % 2);
        g[1 + 2 * (x % 2)] = char(level);
        // The block's samples are the mean of the two fields, rounded up: every
        // other block's second field holds them one level lower.
        const int lower = y % 2 && block % 2 ? 1 : 0;
        // With u = 5 on the first field and 4 on the second, the mean rounded up is (5 + 4 + 1) /
        // 2 = 5. At u = 0, max keeps both fields at 0.
        g[0] = char(std::max(u - lower, 0));
        g[2] = char(std::max(v - lower, 0));
      } else {
        bytes[y * width + x] = char(level);
        bytes[width * height + block] = char(u);
        bytes[width * height * 5 / 4 + block] = char(v);
      }
    }
  ArtworkPixels::ToJpegPlanes(layout, reinterpret_cast<const std::uint8_t*>(bytes.constData()), width, height,
                              reinterpret_cast<std::uint8_t*>(lumaOut.data()),
                              reinterpret_cast<std::uint8_t*>(blueOut.data()),
                              reinterpret_cast<std::uint8_t*>(redOut.data()));
  // Luma i must be level i % 256 through the luma rule, so the row-major order must survive both
  // layouts.
  for (int i = 0; i < width * height; ++i)
    QCOMPARE(At(lumaOut, i), luma(i % 256));
  for (int j = 0; j < width * height / 4; ++j) {
    // The blue output holds u = j % 256 and the red output holds v = 255 − u, each through the
    // chroma rule.
    QCOMPARE(At(blueOut, j), chroma(j % 256));
    QCOMPARE(At(redOut, j), chroma(255 - j % 256));
  }
}

// Each pixel of a row as the pixel alone gives it; the widths leave tails after
// whole blocks of 16 and of 8 pixels.
void DecodersTest::rgb555Layout_data() {
  QTest::addColumn<bool>("wide");
  // Only the vector-width column is added. The lambda adds nothing.
  AddVectorWidths(QStringLiteral("16-bit rows"), [](QTestData&) {});
}

void DecodersTest::rgb555Layout() {
  QFETCH(bool, wide);
  if (WideVectorsMissing(wide)) QSKIP("this processor has no 256-bit vectors");
  const VectorWidth vectors(wide);
  // 19 is 16 + 3, 27 is 16 + 8 + 3 and 35 is 32 + 3, so each width ends in a tail after whole
  // blocks.
  for (const int width : {3, 19, 27, 35}) {
    // Two rows of `width` pixels at two bytes each, with no padding between rows.
    const QByteArray data = Ramp(2 * width * 2);
    auto picture = Decode(Decoder::RGB555, data, width, 2);
    QVERIFY(picture);
    for (int i = 0; i < 2 * width; ++i) {
      // The reference is that pixel's two bytes decoded alone as a 1x1 picture. Pixel i sits at
      // column i % width, row i / width.
      auto expected = Decode(Decoder::RGB555, data.mid(2 * i, 2), 1, 1);
      QCOMPARE(picture->Pixel(i % width, i / width), expected->Pixel(0, 0));
    }
    // Ramp restarts from the same seed, so `words` holds the same bytes as `data`.
    const QByteArray words = Ramp(2 * width * 2);
    for (const bool bigEndian : {false, true}) {
      // RGB565ToPicture takes the bytes directly instead of a stream. Each byte order is checked
      // against its own 1x1 decodes.
      auto wide = ArtworkHelper::RGB565ToPicture(words, width, 2, bigEndian);
      QVERIFY(wide);
      for (int i = 0; i < 2 * width; ++i)
        QCOMPARE(wide->Pixel(i % width, i / width),
                 ArtworkHelper::RGB565ToPicture(words.mid(2 * i, 2), 1, 1, bigEndian)->Pixel(0, 0));
    }
  }
}

void DecodersTest::yuv422Layout_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<QList<int>>("rowStarts");
  // Each entry is the byte offset of row y's first group: (y % 2 ? width × height : 0) + (y / 2) ×
  // 2 × width. For 3x3 this gives row 1 at 9 and row 2 at 6.
  QTest::newRow("2x2") << 2 << 2 << QList<int>{0, 4};
  QTest::newRow("2x4") << 2 << 4 << QList<int>{0, 8, 4, 12};
  QTest::newRow("4x4") << 4 << 4 << QList<int>{0, 16, 8, 24};
  QTest::newRow("3x3, odd sizes") << 3 << 3 << QList<int>{0, 9, 6};
  QList<int> large;
  for (int y = 0; y < 256; ++y)
    large << (y % 2 ? 256 * 256 + (y / 2) * 512 : (y / 2) * 512);
  QTest::newRow("256x256") << 256 << 256 << large;
}

void DecodersTest::yuv422Layout() {
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(QList<int>, rowStarts);
  const QByteArray data = Ramp(2 * width * height);
  auto picture = Decode(Decoder::YUV422, data, width, height);
  QVERIFY(picture);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; x += 2) {
      // Pixels x and x + 1 share the four-byte group at the row start plus 2 × x.
      const auto group = static_cast<std::int32_t>(Group(data, rowStarts[y] + 2 * x));
      QCOMPARE(picture->Pixel(x, y), ArtworkHelper::CLCL2RGBEven(group));
      // With an odd width, the last group holds only an even pixel.
      if (x + 1 < width) QCOMPARE(picture->Pixel(x + 1, y), ArtworkHelper::CLCL2RGBOdd(group));
    }
}

void DecodersTest::yuv420Layout_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::newRow("2x2") << 2 << 2;
  QTest::newRow("4x4") << 4 << 4;
  QTest::newRow("6x2") << 6 << 2;
  QTest::newRow("2x3, chroma plane not a whole quarter") << 2 << 3;
  QTest::newRow("5x3, odd sizes") << 5 << 3;
  QTest::newRow("256x256") << 256 << 256;
}

void DecodersTest::yuv420Layout() {
  QFETCH(int, width);
  QFETCH(int, height);
  const int n = width * height;
  // Chroma rows are W/2 samples long and the V plane starts at N + N/4, in real
  // arithmetic truncated to a position, which matters for odd sizes.
  const auto chroma = [&](int x, int y, double planeStart) {
    return int(std::floor(y / 2.0) * (width / 2.0) + std::floor(x / 2.0) + planeStart);
  };
  // The data is just long enough for the last V sample read. For 5x3, n = 15, the V plane starts
  // at 18.75, and chroma(4, 2) = 1 × 2.5 + 2 + 18.75 = 23.25, truncated to 23, so 24 bytes.
  const QByteArray data = Ramp(std::max(n, chroma(width - 1, height - 1, n + n / 4.0) + 1));
  auto picture = Decode(Decoder::YUV420, data, width, height);
  QVERIFY(picture);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Luma is read row-major at y × width + x, and U and V at their block positions in the U and
      // V planes.
      const QRgb expected = ArtworkHelper::YUV2RGB1067(At(data, y * width + x), At(data, chroma(x, y, n)),
                                                       At(data, chroma(x, y, n + n / 4.0)));
      QCOMPARE(picture->Pixel(x, y), expected);
    }
  // One byte less than the last V sample needs must give no picture.
  QVERIFY(!Decode(Decoder::YUV420, data.chopped(1), width, height));
}

void DecodersTest::shortDataGivesNoPicture_data() {
  QTest::addColumn<Decoder>("decoder");
  QTest::addColumn<int>("width");
  QTest::addColumn<int>("height");
  QTest::addColumn<int>("size");
  QTest::addColumn<bool>("decodes");
  // RGB555 needs two bytes per pixel: 4 × 2 × 2 = 16.
  QTest::newRow("RGB555 complete") << Decoder::RGB555 << 4 << 2 << 16 << true;
  QTest::newRow("RGB555 one byte short") << Decoder::RGB555 << 4 << 2 << 15 << false;
  QTest::newRow("RGB555 empty") << Decoder::RGB555 << 640 << 480 << 0 << false;
  // YUV422 needs 2 × 4 × 4 = 32 bytes, and 720 × 480 is half the 691200 that 720x480 needs.
  QTest::newRow("YUV422 complete") << Decoder::YUV422 << 4 << 4 << 32 << true;
  QTest::newRow("YUV422 second field short") << Decoder::YUV422 << 4 << 4 << 31 << false;
  QTest::newRow("YUV422 only first field") << Decoder::YUV422 << 720 << 480 << 720 * 480 << false;
  // YUV420 needs 16 luma bytes plus 4 U and 4 V bytes.
  QTest::newRow("YUV420 complete") << Decoder::YUV420 << 4 << 4 << 24 << true;
  QTest::newRow("YUV420 V plane short") << Decoder::YUV420 << 4 << 4 << 23 << false;
  QTest::newRow("YUV420 only luma") << Decoder::YUV420 << 720 << 480 << 720 * 480 << false;
  QTest::newRow("zero width") << Decoder::RGB555 << 0 << 4 << 16 << false;
  QTest::newRow("negative height") << Decoder::YUV420 << 2 << -2 << 16 << false;
  // 2 × 32767 × 32767 = 2147352578 bytes would be needed, against 64 given.
  QTest::newRow("huge size, little data") << Decoder::YUV422 << 32767 << 32767 << 64 << false;
}

void DecodersTest::shortDataGivesNoPicture() {
  QFETCH(Decoder, decoder);
  QFETCH(int, width);
  QFETCH(int, height);
  QFETCH(int, size);
  QFETCH(bool, decodes);
  QString why;
  auto picture = Decode(decoder, Ramp(size), width, height, &why);
  QCOMPARE(bool(picture), decodes);
  // A picture must have the requested size. A missing picture must come with a reason in `why`.
  if (decodes) {
    QCOMPARE(picture->Width(), width);
    QCOMPARE(picture->Height(), height);
  } else {
    QVERIFY2(!why.isEmpty(), "a nil picture names its reason");
  }
}

void DecodersTest::imageFileData_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("decodes");
  QImage image(6, 4, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  QByteArray png;
  {
    // The buffer writes straight into `png` and is destroyed before `png` is put into any row.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
  }
  QTest::newRow("png") << png << true;
  // Bytes after a complete PNG must not stop it decoding.
  QTest::newRow("png with trailing bytes") << png + QByteArray(100, 'x') << true;
  QTest::newRow("not an image") << QByteArray(200, 'x') << false;
  QTest::newRow("empty") << QByteArray() << false;
  QTest::newRow("cut png") << png.left(png.size() / 2) << false;
  QByteArray jpeg;
  {
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
  }
  QTest::newRow("jpeg") << jpeg << true;
  QTest::newRow("cut jpeg") << jpeg.left(jpeg.size() / 2) << false;
  // Varied pixels give a large scan, so cutting at four fifths ends inside the scan data.
  QImage large(200, 200, QImage::Format_RGB32);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 200; ++x)
      large.setPixel(x, y, qRgb(x, y, (x * y) & 0xFF));
  QByteArray largeJpeg;
  {
    QBuffer buffer(&largeJpeg);
    buffer.open(QIODevice::WriteOnly);
    large.save(&buffer, "JPEG");
  }
  QTest::newRow("jpeg cut in its scan data") << largeJpeg.left(largeJpeg.size() * 4 / 5) << false;
  // Trailing 0xFF bytes after a complete JPEG must still decode.
  QTest::newRow("jpeg followed by other data") << largeJpeg + QByteArray(300, char(0xFF)) << true;
  QByteArray progressive;
  {
    QBuffer buffer(&progressive);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setProgressiveScanWrite(true);
    writer.write(large);
  }
  QTest::newRow("progressive jpeg") << progressive << true;
  QTest::newRow("progressive jpeg cut between scans")
      << progressive.left(progressive.size() * 2 / 3) << false;
}

void DecodersTest::imageFileData() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, decodes);
  auto picture = ArtworkHelper::String1081RGB555ToPicture(bytes);
  QCOMPARE(bool(picture), decodes);
  // A decoded file must match Qt's own reading converted to RGB32 exactly.
  if (decodes) QCOMPARE(picture->Image(), QImage::fromData(bytes).convertToFormat(QImage::Format_RGB32));
}

void DecodersTest::rgb565_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<bool>("bigEndian");
  QTest::addColumn<QColor>("expected");
  // 0x00, 0xF8 read little-endian is 0xF800, with red in bits 15 to 11. Its 5 bits are shifted
  // left by 3, giving 248.
  QTest::newRow("red, little-endian") << Bytes({0x00, 0xF8}) << false << QColor(248, 0, 0);
  QTest::newRow("red, big-endian") << Bytes({0xF8, 0x00}) << true << QColor(248, 0, 0);
  // Green has six bits shifted left by 2: 0x07E0 gives 63 << 2 = 252.
  QTest::newRow("green keeps six bits") << Bytes({0xE0, 0x07}) << false << QColor(0, 252, 0);
  QTest::newRow("lowest green bit") << Bytes({0x00, 0x20}) << true << QColor(0, 4, 0);
  QTest::newRow("blue, big-endian") << Bytes({0x00, 0x1F}) << true << QColor(0, 0, 248);
  QTest::newRow("white") << Bytes({0xFF, 0xFF}) << false << QColor(248, 252, 248);
}

void DecodersTest::rgb565() {
  QFETCH(QByteArray, bytes);
  QFETCH(bool, bigEndian);
  QFETCH(QColor, expected);
  // Three pixels in a row: the middle one is the case, the others black.
  const QByteArray data = QByteArray(2, 0) + bytes + QByteArray(2, 0) + QByteArray(5, 'x');
  auto picture = ArtworkHelper::RGB565ToPicture(data, 3, 1, bigEndian);
  QVERIFY(picture);
  QCOMPARE(QColor(picture->Pixel(1, 0)), expected);
  QCOMPARE(QColor(picture->Pixel(0, 0)), QColor(0, 0, 0));
  // Five bytes is one short of three pixels, so there must be no picture.
  QVERIFY(!ArtworkHelper::RGB565ToPicture(data.left(5), 3, 1, bigEndian));
  // These checks fix which of these numbers RGB565IsBigEndian treats as big-endian: 1023 and 1013
  // are, 1024 is not.
  QCOMPARE(ArtworkHelper::RGB565IsBigEndian(1023), true);
  QCOMPARE(ArtworkHelper::RGB565IsBigEndian(1013), true);
  QCOMPARE(ArtworkHelper::RGB565IsBigEndian(1024), false);
}

// The test runs without a GUI application. Because the Q_OBJECT class is declared in this .cpp,
// its moc output is included at the end.
QTEST_GUILESS_MAIN(DecodersTest)
#include "DecodersTest.moc"
