#pragma once
// A 32-bit RGB picture over QImage. Pictures are shared by reference
// (std::shared_ptr<Picture>); null stands for "no picture".

#include "FolderItem.h"
#include "ImageLimits.h"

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

  // Whether a picture whose header claims `size` can be what `bytes` bytes of
  // `format` ("jpeg" or "png") hold; every decoder of image files asks first.
  static bool PlausibleSize(const QSize& size, qsizetype bytes, const char* format, QString* why = nullptr) {
    return ImageLimits::PlausibleSize(size, bytes, format, why);
  }

  static constexpr std::int64_t MaxDecodedPixels = ImageLimits::MaxDecodedPixels;
  static constexpr std::int64_t MaxJpegPixelsPerByte = ImageLimits::MaxJpegPixelsPerByte;
  static constexpr std::int64_t MaxPngPixelsPerByte = ImageLimits::MaxPngPixelsPerByte;

  // Saves as JPEG at the encoder's default quality through a temporary file
  // and a rename. False (with the reason) when anything failed.
  bool SaveAsJPEG(const FolderItem& file, QString* why = nullptr, int quality = -1) const;

  // Largest picture FromData accepts, in megabytes of decoded pixels.
  static constexpr int AllocationLimitMB = ImageLimits::AllocationLimitMB;

private:
  QImage _image;
};
