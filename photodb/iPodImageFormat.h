#pragma once
// An image format record "mhni": one stored rendition of a photo, the thumbnail
// file that holds its data, and where in that file. Size and pixel layout come
// from the format-id table, not from the record.

#include "BaseDatabaseElement.h"
#include "GlobalEnums.h"
#include "IDatabaseElement.h"
#include "RenditionSource.h"

#include <FolderItem.h>
#include <array>
#include <utility>

class ArtworkStringMHOD;
class PhotoDB;
class Picture;
class ReadOnlyFile;

class iPodImageFormat : public BaseDatabaseElement {
public:
  explicit iPodImageFormat(bool isPhoto);

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  virtual bool IsFullResolution() const { return _pixelFormat == GlobalEnums::PixelFormat::FullResolution; }
  virtual std::uint32_t FormatId() const { return _formatId; }
  // The decoded rendition; null when it cannot be decoded. Defined with the
  // picture loader, in the part that links Qt Gui (ArtworkLoader.cpp).
  std::shared_ptr<Picture> PictureFromFile() const;
  // The thumbnail file relative to the device's photo folder, ":"-separated.
  virtual QString FilePath() const;
  virtual std::uint32_t ImageSize() const { return _imageSize; }
  virtual QString FileName() const;
  // From the format-id table, looked up when asked: a photo library holds
  // thousands of renditions and asks few of them.
  virtual std::uint32_t Width() const;
  virtual std::uint32_t Height() const;
  virtual std::uint32_t FileOffset() const { return _fileOffset; }
  virtual GlobalEnums::PixelFormat PixelFormat() const { return _pixelFormat; }
  // The rendition's bytes from its thumbnail file: from the offset to the end
  // of the file for full-resolution data, else ImageSize bytes (fewer when the
  // file ends first). The file is read no further than the database's
  // renditions reach into it.
  virtual QByteArray Data() const;
  // Where Data's bytes lie, for a reader on any thread; the thumbnail file is
  // opened (and a local copy made, where one is needed) here, on the caller's thread.
  RenditionSource Source() const;

  // The device object that read this record; NilObjectException when it is gone.
  std::shared_ptr<DatabaseDevice> DeviceObject() const;
  // The thumbnail file's device path; IOException for a rendition that is not
  // marked as a photo or whose stored path steps out of the photo folder.
  QString DeviceFilePath() const;
  // A local copy of the thumbnail file, in this device's folder of "Temp",
  // the one ThumbnailFile opens where the device reads no file in place.
  // Made on first use, by one caller of any thread, through a temporary name
  // and renamed into place, so no caller sees a half-written copy; it holds no
  // more of the device file than the database's renditions reach; reused afterwards.
  FolderItem LocalCopy() const;
  // The thumbnail file opened for reading: the device file itself where the
  // device reads in place (a mounted volume), else the local copy. Shared by
  // every rendition of that file and every thread while any of them holds it:
  // reading a rendition costs one positional read.
  std::shared_ptr<const ReadOnlyFile> ThumbnailFile() const;
  // The database whose thumbnail files hold this rendition's data; its photo
  // database sets it once the records are read.
  void SetDatabase(const std::shared_ptr<PhotoDB>& database);

  std::shared_ptr<ArtworkStringMHOD> ChildElement() const { return _links ? _links->Child : nullptr; }

  // The two flags and the pixel format fill the bytes the record's header
  // leaves in its last word.
  bool IsPhoto = false;
  bool Verified = false;
  GlobalEnums::PixelFormat _pixelFormat = GlobalEnums::PixelFormat::FullResolution;

private:
  QString FallbackFilePath() const;
  std::pair<std::uint32_t, std::uint32_t> TableSize() const;
  std::shared_ptr<PhotoDB> Database() const;

  // The paddings, the record's own width, height and count of children and
  // the header's fields of unknown meaning are read past, not kept: nothing
  // asks for them (the size comes from the table), and every rendition of a
  // photo library would carry them.
  std::uint32_t _formatId = 0;
  std::uint32_t _fileOffset = 0;
  std::uint32_t _imageSize = 0;
  // The path record, the device that read this record and the database that
  // holds it. The renditions of one thumbnail file have the same three (the
  // path records are shared, see ArtworkStringMHOD::ReadShared), so they share
  // one set of links instead of holding three pointers each.
  struct Links {
    std::shared_ptr<ArtworkStringMHOD> Child;
    std::weak_ptr<DatabaseDevice> Device;
    std::weak_ptr<PhotoDB> Database;
  };

public:
  // The links of the last few renditions linked: a database's renditions are
  // read and linked one photo after another, and a photo has a handful of
  // renditions, so the links asked for were nearly always made for one of
  // them. Owned by whoever links many renditions (a database read, the
  // database's linking), never kept past it.
  class RecentLinks {
  private:
    friend class iPodImageFormat;
    std::array<std::shared_ptr<const Links>, 8> _recent;
    std::size_t _next = 0;
  };
  // The same as SetDatabase(database), sharing links through `recent`.
  void SetDatabase(const std::shared_ptr<PhotoDB>& database, RecentLinks& recent);

private:
  void Link(std::shared_ptr<ArtworkStringMHOD> child, std::weak_ptr<DatabaseDevice> device,
            std::weak_ptr<PhotoDB> database, RecentLinks* recent);

  std::shared_ptr<const Links> _links; // null before the first read
};
static_assert(IDatabaseElement<iPodImageFormat>);
