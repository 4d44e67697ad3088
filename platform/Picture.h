#pragma once
// A 32-bit RGB picture over QImage. Pictures are shared by reference
// (std::shared_ptr<Picture>); null stands for "no picture".

#include "FolderItem.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <memory>

class Picture {
public:
  Picture(int width, int height);  // black; raises OutOfBoundsException for sizes <= 0 or too large
  explicit Picture(QImage image);  // converted to 32-bit RGB

  int Width() const { return _image.width(); }
  int Height() const { return _image.height(); }
  const QImage& Image() const { return _image; }
  QImage& Image() { return _image; }

  // Direct access to one row of 0xffRRGGBB pixels.
  QRgb* Row(int y) { return reinterpret_cast<QRgb*>(_image.scanLine(y)); }
  void SetPixel(int x, int y, QRgb rgb);
  QRgb Pixel(int x, int y) const;

  // Reads a JPEG or PNG picture from bytes; null (with the reason in `why`) for
  // anything else and for unreadable data. The size the file's header claims is
  // checked before anything is decoded: above MaxDecodedPixels, or more pixels
  // than its bytes could plausibly hold, it is refused at once.
  static std::shared_ptr<Picture> FromData(const QByteArray& data, QString* why = nullptr);

  // 4096 x 4096: four times the largest full-resolution size of the devices'
  // format table (2000 x 2000), 64 MiB of decoded pixels.
  static constexpr std::int64_t MaxDecodedPixels = std::int64_t{4096} * 4096;
  // Pixels one byte of file can stand for: a uniform JPEG of libjpeg holds
  // about 85 per byte, the deflate stream of a 1-bit PNG at most about 8,300.
  static constexpr std::int64_t MaxJpegPixelsPerByte = 512;
  static constexpr std::int64_t MaxPngPixelsPerByte = 16384;

  // Saves as JPEG at the encoder's default quality through a temporary file
  // and a rename. False (with the reason) when anything failed.
  bool SaveAsJPEG(const FolderItem& file, QString* why = nullptr, int quality = -1) const;

  // Largest picture FromData accepts, in megabytes of decoded pixels.
  static constexpr int AllocationLimitMB = 256;

private:
  QImage _image;
};
