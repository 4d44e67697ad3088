#pragma once
// Turns the bytes of one stored rendition into the bytes of a JPEG file (or a
// PNG file), for one worker thread at a time. Its buffers are kept from photo
// to photo, so a run of same-size photos allocates nothing after the first.
//
// YUV renditions go to the JPEG encoder straight from their planes, scaled
// from video range by table; the other layouts and PNG files go through the
// RGB pixels of ArtworkPixels. Image files are decoded by TurboJPEG; what it
// does not take, and PNG output, go through the ImageFileCodec (Qt's readers
// and writers).

#include "ArtworkPixels.h"
#include "ExportJob.h"
#include "JpegCodec.h"

#include <QByteArray>
#include <QSize>
#include <vector>

class RenditionEncoder {
public:
  enum class Output { Jpeg, Png };

  explicit RenditionEncoder(Output output = Output::Jpeg);

  // False, with the reason, when the bytes give no picture.
  bool Encode(const RenditionFacts& facts, const QByteArray& data, QString* why);
  const std::uint8_t* Data() const;
  std::size_t Size() const;

  // Gives back buffers that one very large picture left larger than `keep` bytes.
  void Trim(std::size_t keep);

  // Memory one rendition of `length` bytes may take while it is encoded: its
  // bytes, its pixels and the file made of them. An image file's picture size
  // comes from its header once its bytes are read; before, the table's size
  // stands in.
  static std::int64_t WorkingBytes(const RenditionFacts& facts, std::int64_t length,
                                   const QByteArray& data = {});
  // The picture size an image file's header states (JPEG or PNG); empty for anything else.
  static QSize ImageFileSize(const QByteArray& data);
  // Cuts a JPEG file's bytes after its end marker: a full-resolution rendition
  // runs to the end of its thumbnail file, which may hold much more.
  static void ShedTrailingBytes(QByteArray& data);

private:
  bool EncodeImageFile(const QByteArray& data, QString* why);
  bool EncodeRawLayout(ArtworkPixels::Layout layout, int width, int height, const QByteArray& data,
                       QString* why);
  bool EncodeImageFileOrRgb565(const RenditionFacts& facts, const QByteArray& data, QString* why);
  bool EncodeJpegFile(const QByteArray& data, QString* why);
  bool EncodeWithQt(const QByteArray& data, QString* why); // through the ImageFileCodec
  bool EncodePixels(const std::uint8_t* pixels, int width, int stride, int height, QString* why);
  std::uint8_t* Pixels(int width, int height, QString* why);
  bool Planes(int width, int height, std::uint8_t* planes[3], QString* why);

  Output _output;
  JpegCodec _jpeg;
  std::vector<std::uint8_t> _pixels;
  std::vector<std::uint8_t> _planes;
  QByteArray _png;
};
