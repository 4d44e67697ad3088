#include "iPodImageFormat.h"

#include "ArtworkHelper.h"
#include "ArtworkStringMHOD.h"
#include "LocalFileNames.h"

#include <AppServices.h>
#include <BinaryStream.h>
#include <Completion.h>
#include <DeviceFileSystem.h>
#include <Exceptions.h>
#include <Path.h>
#include <Picture.h>
#include <iPod.h>

#include <QHash>

namespace {

// Copies of thumbnail files that a thread is making now, by local path. The
// export and the format report use the same files: the second one waits for the
// first one's copy instead of copying the same tens of megabytes again.
QHash<QString, std::shared_ptr<platform::Completion>>& CopiesUnderWay() {
  static QHash<QString, std::shared_ptr<platform::Completion>> copies;
  return copies;
}

class CopyUnderWay {
public:
  explicit CopyUnderWay(QString key) : _key(std::move(key)), _done(std::make_shared<platform::Completion>()) {
    CopiesUnderWay().insert(_key, _done);
  }
  ~CopyUnderWay() {
    CopiesUnderWay().remove(_key);
    _done->Set();
  }
  CopyUnderWay(const CopyUnderWay&) = delete;
  CopyUnderWay& operator=(const CopyUnderWay&) = delete;

private:
  QString _key;
  std::shared_ptr<platform::Completion> _done;
};

void WaitForCopyOf(const QString& key) {
  for (auto it = CopiesUnderWay().constFind(key); it != CopiesUnderWay().constEnd();
       it = CopiesUnderWay().constFind(key)) {
    const auto done = it.value();
    done->Wait(60 * 1000);
  }
}

} // namespace

iPodImageFormat::iPodImageFormat(bool isPhoto) : IsPhoto(isPhoto) {
  _identifier = QStringLiteral("mhni");
  _requiredHeaderSize = 44;
  _headerSize = 76;
}

void iPodImageFormat::Read(const std::shared_ptr<iPod>& device, BinaryStream& stream) {
  if (!ReadRecordStart(device, stream, QStringLiteral("mhni"))) return;
  _sectionSize = stream.ReadInt32();
  _childCount = stream.ReadInt32();
  _formatId = stream.ReadUInt32();
  _fileOffset = stream.ReadUInt32();
  _imageSize = stream.ReadUInt32();
  _verticalPadding = stream.ReadInt16();
  _horizontalPadding = stream.ReadInt16();
  _height = stream.ReadInt16();
  _width = stream.ReadInt16();
  _unk1 = stream.ReadInt32();
  _iThmbBlockSize = stream.ReadUInt32();
  ArtworkHelper::GetArtworkDimensions(_formatId, _computedWidth, _computedHeight, _pixelFormat, Verified);
  ReadToHeaderEnd(stream);
  if (_childCount > 0) {
    _childElement = std::make_shared<ArtworkStringMHOD>();
    _childElement->Read(device, stream);
  }
}

std::int32_t iPodImageFormat::GetSectionSize() {
  std::int64_t size = _headerSize;
  if (_childElement) size += _childElement->GetSectionSize();
  return static_cast<std::int32_t>(size);
}

QString iPodImageFormat::FallbackFilePath() const {
  return QStringLiteral("F") + QString::number(_formatId) + QStringLiteral("_1.ithmb");
}

QString iPodImageFormat::FilePath() const {
  if (!_childElement) return FallbackFilePath();
  const QString text = _childElement->Data();
  return text.startsWith(QLatin1Char(':')) ? text.mid(1) : text;
}

QString iPodImageFormat::FileName() const {
  if (!_childElement || _childElement->Data().isEmpty()) return FallbackFilePath();
  return _childElement->Data().split(QLatin1Char(':')).last();
}

std::shared_ptr<iPod> iPodImageFormat::DeviceObject() const {
  auto device = Device();
  if (!device) throw NilObjectException(QStringLiteral("mhni: the device object is gone"));
  return device;
}

QString iPodImageFormat::DeviceFilePath() const {
  if (!IsPhoto) throw IOException(QStringLiteral("mhni %1: not a photo rendition, no device path").arg(_formatId));
  const QString relative = FilePath();
  // On a phone ":" becomes "/", so a "/" inside a part would become a path of its own.
  for (const QString& part : relative.split(QLatin1Char(':')))
    if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('/')))
      throw IOException(QStringLiteral("mhni %1: thumbnail path \"%2\" leaves the photo folder: expected "
                                       "plain names between \":\", found \"%3\"")
                            .arg(_formatId)
                            .arg(relative, part));
  const auto fileSystem = RequireObject(DeviceObject()->FileSystem(), "mhni: no file system");
  return fileSystem->CombinePath(fileSystem->PhotoFolderPath(), fileSystem->iPodPathToFileSystemPath(relative, false));
}

FolderItem iPodImageFormat::LocalCopy() const {
  const auto device = DeviceObject();
  // Per device: a second device of the same run never gets the first one's files.
  const FolderItem folder = App().TempFolder().Child(LocalFileNames::ForSerialNumber(device->SerialNumber()));
  folder.CreateAsFolder();
  const FolderItem local = folder.Child(LocalFileNames::ForDeviceFile(FilePath()));
  WaitForCopyOf(local.NativePath());
  if (local.Exists()) return local;
  const CopyUnderWay underWay(local.NativePath());
  RequireObject(device->FileSystem(), "mhni: no file system")->CopyFileFromDevice(DeviceFilePath(), local);
  return local;
}

QByteArray iPodImageFormat::Data() const {
  const auto stream = BinaryStream::Open(LocalCopy());
  stream->SetPosition(static_cast<std::int64_t>(_fileOffset));
  if (_pixelFormat == GlobalEnums::PixelFormat::FullResolution)
    return stream->Read(static_cast<std::uint32_t>(stream->Length()));
  return stream->Read(_imageSize);
}

std::shared_ptr<Picture> iPodImageFormat::PictureFromFile() const {
  return ArtworkHelper::LoadArtworkBitmapFromIThmb(DeviceObject(), *this);
}
