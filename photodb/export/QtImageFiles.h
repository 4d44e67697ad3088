#pragma once
// The image-file codec over Qt's image readers and writers (Qt Gui): what a
// program that links the picture part of the photo database installs, and
// what the image-file module hands out.

#include "ImageFileCodec.h"

class QtImageFiles : public ImageFileCodec {
public:
  bool Decode(const QByteArray& file, const PixelsUser& use, QString* why) const override;
  bool EncodePng(const std::uint8_t* pixels, int width, int stride, int height, QByteArray& png,
                 QString* why) const override;

  // The one codec of the program; Install makes it the program's.
  static const QtImageFiles& Instance();
  static void Install();
};
