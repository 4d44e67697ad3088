/*
 * Reads an "mhni" record: one rendition's format id, offset and size in a thumbnail file, plus an
 * optional path child. From these it finds the device path, the thumbnail file and the rendition's
 * bytes. The child, device and database are held together in one shared Links value. Link takes it
 * from a small ring of recent values kept per read when all three match, so many renditions can
 * share one. Width and height are looked up from the format id's table each time they are asked
 * for.
 */
#include "iPodImageFormat.h"

#include "ArtworkDimensions.h"
#include "ArtworkStringMHOD.h"
#include "PhotoDB.h"
#include "ThumbnailFiles.h"

#include <BinaryStream.h>
#include <DatabaseDevice.h>
#include <DatabaseStream.h>
#include <DeviceFiles.h>
#include <Exceptions.h>
#include <WindowThread.h>
#include <ReadOnlyFile.h>
#include <algorithm>
#include <array>

namespace {
// The least size of one child record, for Room's bound on how many the record may hold.
constexpr std::int64_t kSmallestChild = 24;
} // namespace

iPodImageFormat::iPodImageFormat(bool isPhoto) : IsPhoto(isPhoto) {
  SetIdentifier("mhni");
  _requiredHeaderSize = 44;
  _headerSize = 76;
}

void iPodImageFormat::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  // Its thumbnail file is reached through the device later.
  DatabaseStream* read = DatabaseStream::Of(stream);
  RecentLinks* recent = read ? &read->PerRead<RecentLinks>() : nullptr;
  // Linked before the record is read, so the device is held even when the start check fails. Any
  // database set earlier is kept.
  Link(ChildElement(), device, _links ? _links->Database : std::weak_ptr<PhotoDB>(), recent);
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, QStringLiteral("mhni"))) return;
  _sectionSize = stream.ReadInt32();
  const std::int32_t childCount = stream.ReadInt32();
  _formatId = stream.ReadUInt32();
  _fileOffset = stream.ReadUInt32();
  _imageSize = stream.ReadUInt32();
  // The record's own padding and dimensions are read past in layout order and not kept: the table
  // by format id is what Width and Height give.
  stream.ReadInt16();  // vertical padding
  stream.ReadInt16();  // horizontal padding
  stream.ReadInt16();  // height
  stream.ReadInt16();  // width
  stream.ReadInt32();  // unknown
  stream.ReadUInt32(); // thumbnail file block size
  std::uint32_t width = 0, height = 0;
  // Sets _pixelFormat and Verified from the format id's table.
  ArtworkHelper::GetArtworkDimensions(_formatId, width, height, _pixelFormat, Verified);
  ReadInside(stream, start, [&] {
    ReadToHeaderEnd(stream);
    if (childCount <= 0) return;
    // One path record is read whatever the count says; a count the record has no room for is damage.
    if (Room(childCount, stream, kSmallestChild) < static_cast<std::size_t>(childCount))
      NoteDamage(stream, ReadDamage::Kind::RoomForChildren, [&] {
        return QStringLiteral("mhni at offset %1: expected %2 mhod records, found room for %3")
            .arg(start)
            .arg(childCount)
            .arg(Room(childCount, stream, kSmallestChild));
      });
    // _links is always set at this point, by the Link call at the start of Read.
    Link(ArtworkStringMHOD::ReadShared(device, stream), device, _links->Database, recent);
  });
}

std::pair<std::uint32_t, std::uint32_t> iPodImageFormat::TableSize() const {
  std::uint32_t width = 0, height = 0;
  // Works on a copy, so the const method leaves _pixelFormat as Read set it; the verified flag is
  // dropped.
  auto pixelFormat = _pixelFormat;
  bool verified = false;
  ArtworkHelper::GetArtworkDimensions(_formatId, width, height, pixelFormat, verified);
  return {width, height};
}

std::uint32_t iPodImageFormat::Width() const {
  return TableSize().first;
}

std::uint32_t iPodImageFormat::Height() const {
  return TableSize().second;
}

std::int32_t iPodImageFormat::GetSectionSize() {
  std::int64_t size = _headerSize;
  if (const auto child = ChildElement()) size += child->GetSectionSize();
  return static_cast<std::int32_t>(size);
}

QString iPodImageFormat::FallbackFilePath() const {
  // Example: format id 1019 gives "F1019_1.ithmb".
  return QStringLiteral("F") + QString::number(_formatId) + QStringLiteral("_1.ithmb");
}

QString iPodImageFormat::FilePath() const {
  const auto child = ChildElement();
  if (!child) return FallbackFilePath();
  const QString text = child->Data();
  // One leading ':' is dropped: ":a:b" gives "a:b".
  return text.startsWith(QLatin1Char(':')) ? text.mid(1) : text;
}

QString iPodImageFormat::FileName() const {
  const auto child = ChildElement();
  if (!child || child->Data().isEmpty()) return FallbackFilePath();
  // The part after the last ':': "a:b" gives "b". An empty path falls back like a missing child.
  return child->Data().split(QLatin1Char(':')).last();
}

void iPodImageFormat::SetDatabase(const std::shared_ptr<PhotoDB>& database) {
  // Keeps the device already linked and replaces only the database.
  Link(ChildElement(), _links ? _links->Device : std::weak_ptr<DatabaseDevice>(), database, nullptr);
}

void iPodImageFormat::SetDatabase(const std::shared_ptr<PhotoDB>& database, RecentLinks& recent) {
  Link(ChildElement(), _links ? _links->Device : std::weak_ptr<DatabaseDevice>(), database, &recent);
}

void iPodImageFormat::Link(std::shared_ptr<ArtworkStringMHOD> child, std::weak_ptr<DatabaseDevice> device,
                           std::weak_ptr<PhotoDB> database, RecentLinks* recent) {
  // Compares owners, not live pointers, so two weak pointers to the same object still match after
  // it has expired.
  const auto same = [](const auto& a, const auto& b) { return !a.owner_before(b) && !b.owner_before(a); };
  if (recent)
    for (const auto& links : recent->_recent)
      if (links && links->Child == child && same(links->Device, device) && same(links->Database, database)) {
        _links = links;
        return;
      }
  _links = std::make_shared<const Links>(Links{std::move(child), std::move(device), std::move(database)});
  // Overwrites the ring slot after the last one written, wrapping by the ring's size.
  if (recent) recent->_recent[recent->_next++ % recent->_recent.size()] = _links;
}

std::shared_ptr<DatabaseDevice> iPodImageFormat::DeviceObject() const {
  auto device = _links ? _links->Device.lock() : nullptr;
  if (!device) throw NilObjectException(QStringLiteral("mhni: the device object is gone"));
  return device;
}

QString iPodImageFormat::DeviceFilePath() const {
  if (!IsPhoto)
    throw IOException(QStringLiteral("mhni %1: not a photo rendition, no device path").arg(_formatId));
  const QString relative = FilePath();
  // On a phone ":" becomes "/", so a "/" inside a part would become a path of its own.
  for (const QString& part : relative.split(QLatin1Char(':')))
    if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('/')))
      throw IOException(QStringLiteral("mhni %1: thumbnail path \"%2\" leaves the photo folder: expected "
                                       "plain names between \":\", found \"%3\"")
                            .arg(_formatId)
                            .arg(relative, part));
  const auto fileSystem = RequireObject(DeviceObject()->Files(), "mhni: no file system");
  return fileSystem->CombinePath(fileSystem->PhotoFolderPath(),
                                 fileSystem->iPodPathToFileSystemPath(relative, false));
}

std::shared_ptr<PhotoDB> iPodImageFormat::Database() const {
  auto database = _links ? _links->Database.lock() : nullptr;
  if (!database)
    throw NilObjectException(QStringLiteral("mhni %1: no photo database holds it").arg(_formatId));
  return database;
}

FolderItem iPodImageFormat::LocalCopy() const {
  return Database()->Thumbnails().LocalCopy(*this);
}

std::shared_ptr<const ReadOnlyFile> iPodImageFormat::ThumbnailFile() const {
  return Database()->Thumbnails().Open(*this);
}

RenditionSource iPodImageFormat::Source() const {
  auto file = ThumbnailFile();
  // A full-resolution rendition runs from its offset to the end of the file, clamped at 0: a
  // 1000-byte file with offset 1200 gives length 0. Other renditions take their recorded size.
  const std::int64_t length = _pixelFormat == GlobalEnums::PixelFormat::FullResolution
                                  ? std::max<std::int64_t>(file->Size() - std::int64_t{_fileOffset}, 0)
                                  : std::int64_t{_imageSize};
  return {std::move(file), _fileOffset, length};
}

QByteArray iPodImageFormat::Data() const {
  // The read waits for the device, and so does the close where this was the
  // file's last reader.
  return platform::OffWindowThread([source = Source()]() mutable {
    // Moved into a local, so the file reference is dropped when this lambda returns, on the thread
    // that waits for the device.
    const RenditionSource read = std::move(source);
    return read.File->Read(read.Offset, read.Length);
  });
}
