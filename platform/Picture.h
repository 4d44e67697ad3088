#pragma once
// A 32-bit RGB picture over QImage. Pictures are shared by reference
// (std::shared_ptr<Picture>); null stands for "no picture".

#include "FolderItem.h"

#include <QImage>
#include <QString>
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
  // anything else, for unreadable data and for pictures above the allocation limit.
  static std::shared_ptr<Picture> FromData(const QByteArray& data, QString* why = nullptr);

  // Saves as JPEG at the encoder's default quality through a temporary file
  // and a rename. False (with the reason) when anything failed.
  bool SaveAsJPEG(const FolderItem& file, QString* why = nullptr, int quality = -1) const;

  // Largest picture FromData accepts, in megabytes of decoded pixels.
  static constexpr int AllocationLimitMB = 256;

private:
  QImage _image;
};
