#pragma once
// The image-file reader and writer of the export's rare roads: renditions
// whose image files TurboJPEG does not take (PNG pictures, JPEG files in
// colours it refuses) and PNG output. They go through Qt's image readers and
// writers, which live in Qt Gui; the export's common road (YUV and RGB
// layouts, JPEG files, JPEG output) needs none of them. A program that links
// the picture part of the photo database installs the one it has; any other
// (the headless exporter) loads it from its module when a photo first needs
// it, so that Qt Gui and the display libraries behind it are loaded only then.
// Safe to use from any thread.

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class ImageFileCodec {
public:
  // Pixels 0xffRRGGBB (B G R X in memory), rows `stride` bytes apart.
  using PixelsUser = std::function<bool(const std::uint8_t* pixels, int width, int stride, int height)>;

  virtual ~ImageFileCodec() = default;

  // Decodes a JPEG or PNG file, within the limits of ImageLimits, and hands
  // its pixels to `use` (whose answer it returns); false with the reason when
  // the bytes give no picture.
  virtual bool Decode(const QByteArray& file, const PixelsUser& use, QString* why) const = 0;
  // Encodes pixels as a PNG file into `png`; false with the reason.
  virtual bool EncodePng(const std::uint8_t* pixels, int width, int stride, int height, QByteArray& png,
                         QString* why) const = 0;

  // This program's codec; null, with the reason, when its module cannot be loaded.
  static const ImageFileCodec* Get(QString* why);
  // Makes `codec` (which outlives every export) the program's codec.
  static void Install(const ImageFileCodec* codec);
};

// The function the module exports, by the name "SnapwickImageFileCodec", with C linkage.
using SnapwickImageFileCodecFunction = const ImageFileCodec* (*)();
