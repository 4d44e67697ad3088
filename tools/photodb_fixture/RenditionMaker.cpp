/*
 * Turns a QImage into the byte layouts that thumbnail files hold: 16-bit RGB in three packings,
 * YUV 4:2:2 split into two fields, YUV 4:2:0 planar, or a JPEG file. SyntheticPhoto supplies a
 * deterministic picture for each seed to feed MakeRendition.
 */
#include "RenditionMaker.h"

#include <QBuffer>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace {

unsigned char Level(double value) {
  // Rounds to the nearest level and clamps it into a byte.
  return static_cast<unsigned char>(std::clamp(std::lround(value), 0L, 255L));
}

struct Yuv {
  double y, u, v;
};

// BT.601 video range, as the devices store their YUV renditions.
Yuv ToYuv(QRgb c) {
  const double r = qRed(c) / 255.0, g = qGreen(c) / 255.0, b = qBlue(c) / 255.0;
  // Y spans 16 to 235 and U, V sit around 128: white gives Y 235 and U, V 128; black gives Y 16.
  return {16 + 65.481 * r + 128.553 * g + 24.966 * b, 128 - 37.797 * r - 74.203 * g + 112.0 * b,
          128 + 112.0 * r - 93.786 * g - 18.214 * b};
}

QByteArray Rgb16(const QImage& image, bool sixBitGreen, bool bigEndian) {
  QByteArray out;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QRgb c = image.pixel(x, y);
      // RGB565 keeps the top 5, 6 and 5 bits; RGB555 keeps 5 of each with bit 15 zero. Pure red is
      // 0xF800 in 565 and 0x7C00 in 555.
      const unsigned v = sixBitGreen ? ((qRed(c) >> 3) << 11) | ((qGreen(c) >> 2) << 5) | (qBlue(c) >> 3)
                                     : ((qRed(c) >> 3) << 10) | ((qGreen(c) >> 3) << 5) | (qBlue(c) >> 3);
      const char hi = char(v >> 8), lo = char(v & 0xFF);
      // Little-endian puts the low byte first: 0xF800 becomes 00 F8.
      out.append(bigEndian ? hi : lo).append(bigEndian ? lo : hi);
    }
  return out;
}

QByteArray Interlaced(const QImage& image) {
  const int w = image.width(), h = image.height();
  QByteArray out(qsizetype(2) * w * h, 0);
  for (int y = 0; y < h; ++y) {
    // Even rows fill the first half of the buffer, odd rows the second: for a 4 x 4 image rows 0
    // to 3 start at bytes 0, 16, 8 and 24.
    const qsizetype row = y % 2 == 0 ? qsizetype(y / 2) * 2 * w : qsizetype(w) * h + qsizetype(y / 2) * 2 * w;
    // Each pixel pair becomes U Y0 V Y1, the chroma averaged over the pair; with an odd width the
    // last column stays zero.
    for (int x = 0; x + 1 < w; x += 2) {
      const Yuv a = ToYuv(image.pixel(x, y)), b = ToYuv(image.pixel(x + 1, y));
      char* g = out.data() + row + 2 * x;
      g[0] = char(Level((a.u + b.u) / 2));
      g[1] = char(Level(a.y));
      g[2] = char(Level((a.v + b.v) / 2));
      g[3] = char(Level(b.y));
    }
  }
  return out;
}

// Odd sizes get room for the last half pair of chroma samples, which the
// device's layout needs as well.
QByteArray Planar(const QImage& image) {
  const int w = image.width(), h = image.height();
  const qsizetype n = qsizetype(w) * h;
  // A Y plane of n bytes, then U and V planes of n / 4 each, plus w + h spare bytes.
  QByteArray out(n + n / 2 + w + h, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const Yuv c = ToYuv(image.pixel(x, y));
      out[qsizetype(y) * w + x] = char(Level(c.y));
      // One chroma sample per 2 x 2 block, the last pixel visited setting it; for 3 x 3, pixel (2,
      // 2) goes to U byte 11 and V byte 13 of a 19-byte buffer.
      const qsizetype chroma = qsizetype(y / 2) * (w / 2) + x / 2;
      out[n + chroma] = char(Level(c.u));
      out[n + n / 4 + chroma] = char(Level(c.v));
    }
  return out;
}

} // namespace

QImage SyntheticPhoto(int width, int height, unsigned seed) {
  QImage image(width, height, QImage::Format_RGB32);
  // The seed is scrambled before the sequence starts; the same seed always gives the same picture.
  unsigned state = seed * 2654435761u + 1;
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < width; ++x) {
      state = state * 1664525u + 1013904223u;
      // The top four bits less 8 give noise from -8 to 7 on each channel.
      const int noise = int(state >> 28) - 8;
      // Red rises across, green rises down, and blue is set by the seed.
      row[x] = qRgb(std::clamp(x * 255 / width + noise, 0, 255), std::clamp(y * 255 / height + noise, 0, 255),
                    std::clamp(int(seed * 40 % 256) + noise, 0, 255));
    }
  }
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // An ellipse in a hue chosen by the seed and a dark rectangle add hard edges over the gradient.
  painter.setBrush(QColor::fromHsv(int(seed * 47 % 360), 200, 230));
  painter.drawEllipse(QRectF(width * 0.2, height * 0.25, width * 0.4, height * 0.5));
  painter.fillRect(QRectF(width * 0.65, height * 0.1, width * 0.25, height * 0.3), QColor(30, 30, 60));
  return image;
}

QByteArray MakeRendition(const QImage& image, Layout layout) {
  switch (layout) {
  case Layout::RGB555:
    return Rgb16(image, false, false);
  case Layout::RGB565:
    return Rgb16(image, true, false);
  case Layout::RGB565BigEndian:
    return Rgb16(image, true, true);
  case Layout::YUV422Interlaced:
    return Interlaced(image);
  case Layout::YUV420Planar:
    return Planar(image);
  // ImageFile leaves the switch and is encoded as JPEG at quality 90.
  case Layout::ImageFile:
    break;
  }
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPEG", 90);
  return jpeg;
}
