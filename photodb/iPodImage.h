#pragma once
// An image record "mhii": one photo with its stored renditions.

#include "BaseDatabaseElement.h"
#include "IDatabaseElement.h"

class MHODType2;
class UnknownMHOD;
class iPodImageFormat;
template <class T> class RecordBlocks;

class iPodImage : public BaseDatabaseElement {
public:
  iPodImage() { _requiredHeaderSize = 64; }

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  void Write(BinaryStream&) {}
  // Marks every rendition as belonging to the photo database (or not).
  virtual void IsPhotoFormat(bool value);
  virtual std::uint32_t Id() const { return _id; }
  // The first rendition whose table width + height is largest; null without any.
  virtual std::shared_ptr<iPodImageFormat> LargestFormat();
  virtual std::shared_ptr<iPodImageFormat> SmallestFormat();
  virtual std::vector<std::shared_ptr<iPodImageFormat>> AllFormats() const;
  virtual QString Name() const { return {}; }

  // Every data object in file order, renditions and others alike.
  std::vector<std::shared_ptr<BaseMHODElement>> AllElements() const;
  const std::vector<std::shared_ptr<MHODType2>>& FormatElements() const { return _formatElements; }
  std::int64_t TrackDBId() const { return _trackDBId; }
  std::uint32_t OriginalImageSize() const { return _originalImageSize; }

  std::uint32_t UsedCount = 0;

private:
  void ReadDataObjects(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                       std::int32_t count);
  // Whether its header passed the check. `left`: how many more the image has room for, this one included.
  bool ReadDataObject(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream,
                      RecordBlocks<UnknownMHOD>& others, std::size_t left);
  // A data object that is no rendition, starting at `start`, whose header `probe` has read.
  static std::shared_ptr<BaseMHODElement> ReadOther(const std::shared_ptr<DatabaseDevice>& device,
                                                    BinaryStream& stream, const BaseMHODElement& probe,
                                                    std::int64_t start, RecordBlocks<UnknownMHOD>& others);
  // Lists `object` among every data object, once some are no renditions (`_allElements`).
  void ListElement(const std::shared_ptr<BaseMHODElement>& object, bool rendition, std::size_t left);
  static std::uint32_t Extent(const iPodImageFormat& format);
  static void SkipUnknownWords(BinaryStream& stream, int count);

  std::uint32_t _id = 0; // beside UsedCount, where it fills what would be padding
  std::vector<std::shared_ptr<MHODType2>> _formatElements;
  // Every data object in file order, made only when some are no renditions:
  // nearly every photo has renditions alone, and they are then all of its data
  // objects. An object that stands for several alike in a row is listed once
  // with how often it repeats: a photo may hold millions of them.
  struct Elements {
    std::vector<std::shared_ptr<BaseMHODElement>> Objects;
    std::vector<std::pair<std::size_t, std::size_t>> Repeats; // index in Objects, times again
  };
  std::unique_ptr<Elements> _allElements;
  std::int64_t _trackDBId = 0;
  // The header's fields of unknown meaning are read past, not kept: nothing
  // asks for them, and every photo would carry them.
  std::uint32_t _originalImageSize = 0;
};
static_assert(IDatabaseElement<iPodImage>);
