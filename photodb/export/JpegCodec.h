#pragma once
// JPEG through libjpeg-turbo's TurboJPEG API, for one thread at a time: its
// handles and its output buffer are kept and reused from photo to photo.
// Encoding is baseline 4:2:0 at quality 75 with the accurate DCT, as the
// pictures of the export have always been written.

#include <QString>
#include <cstddef>
#include <cstdint>

class JpegCodec {
public:
  static constexpr int kQuality = 75;

  struct Header {
    int Width = 0;
    int Height = 0;
    bool Planes420 = false; // YCbCr with 4:2:0 chroma: decodable to the planes EncodePlanes takes
  };

  JpegCodec();
  ~JpegCodec();
  JpegCodec(const JpegCodec&) = delete;
  JpegCodec& operator=(const JpegCodec&) = delete;

  bool ReadHeader(const std::uint8_t* jpeg, std::size_t size, Header& header, QString* why);
  // Planes of the sizes PlaneSize gives for the header's picture.
  bool DecodeToPlanes(const std::uint8_t* jpeg, std::size_t size, const Header& header, std::uint8_t* luma,
                      std::uint8_t* blue, std::uint8_t* red, QString* why);
  // Pixels 0xffRRGGBB in memory order B G R X, `width` to a row.
  bool DecodeToBgrx(const std::uint8_t* jpeg, std::size_t size, const Header& header, std::uint8_t* pixels,
                    QString* why);

  // Encodes pixels 0xffRRGGBB (B G R X in memory), rows `stride` bytes apart.
  bool EncodeBgrx(const std::uint8_t* pixels, int width, int stride, int height, QString* why);
  // Encodes full-range 4:2:0 planes (chroma of PlaneSize), rows without padding.
  bool EncodePlanes(const std::uint8_t* luma, const std::uint8_t* blue, const std::uint8_t* red, int width,
                    int height, QString* why);

  // The last encoded file.
  const std::uint8_t* Data() const { return _out; }
  std::size_t Size() const { return _size; }

  // Bytes of one 4:2:0 plane (0 luma, 1 and 2 chroma) of a picture.
  static std::size_t PlaneSize(int plane, int width, int height);
  // Gives back an output buffer larger than `keep` bytes.
  void Trim(std::size_t keep);

private:
  bool EnsureOutput(int width, int height, QString* why);
  bool Failed(void* handle, int status, const char* what, QString* why) const;

  void* _compressor = nullptr;
  void* _decompressor = nullptr;
  std::uint8_t* _out = nullptr;
  std::size_t _capacity = 0;
  std::size_t _size = 0;
};
