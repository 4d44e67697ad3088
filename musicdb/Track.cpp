/*
 * Reads a track record with its data objects and answers for its numbers, dates and texts from the
 * kept bytes. A track that was made rather than read has no bytes, so its fields read 0 except
 * where HeaderPassed is tested. There, Visible gives 1 and the three dates give the moment the
 * record was made.
 */
#include "Track.h"

#include <AppServices.h>
#include <BaseMHODElement.h>
#include <BinaryStream.h>
#include <StringMHOD.h>
#include <Volumes.h>

namespace {

constexpr std::int32_t kRequiredHeaderSize = 258;
constexpr std::int32_t kNewHeaderSize = 388;
constexpr std::int32_t kArtworkIdOffset = 352;
// For example, a media type of 6 has this bit and is a podcast; a media type of 1 does not.
constexpr std::int32_t kPodcastBit = 4;

enum TextType : std::int32_t {
  kTitle = 1,
  kPath = 2,
  kAlbum = 3,
  kArtist = 4,
  kGenre = 5,
  kComposer = 12,
  kAlbumArtist = 22,
};

} // namespace

Track::Track(const iPodDateTime& now) : _madeAt(now.TimeStamp()) {
  SetIdentifier("mhit");
  _requiredHeaderSize = kRequiredHeaderSize;
  _headerSize = kNewHeaderSize;
}

void Track::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  ReadWithDataObjects(device, stream, QStringLiteral("mhit"), _dataObjects);
}

std::uint32_t Track::ArtworkIdLink() const {
  // For example, a 388-byte header reaches past 352 and the field is read; a 300-byte one gives 0.
  return _headerSize > kArtworkIdOffset ? Field<std::uint32_t>(kArtworkIdOffset) : 0;
}

iPodDateTime Track::Date(std::int64_t offset) const {
  return iPodDateTime(HeaderPassed() ? Field<std::uint32_t>(offset) : _madeAt);
}

std::vector<std::shared_ptr<BaseMHODElement>> Track::DataObjects() const {
  return _dataObjects.Objects(Bytes());
}

std::int32_t Track::GetSectionSize() {
  return platform::SaturatingCast<std::int32_t>(_headerSize + _dataObjects.SectionSizes(Bytes()));
}

std::shared_ptr<StringMHOD> Track::GetChildByType(std::int32_t type) {
  return _dataObjects.TextObject(Bytes(), type);
}

QString Track::GetDataElement(std::int32_t type) {
  return _dataObjects.Text(Bytes(), type);
}

QString Track::TextOrDefault(std::int32_t type, const QString& fallback) {
  const QString text = GetDataElement(type);
  // An empty text falls back too, so an album object holding "" gives "Unknown Album".
  return text.isEmpty() ? fallback : text;
}

bool Track::IsPodcast() const {
  return (static_cast<std::int32_t>(MediaType()) & kPodcastBit) == kPodcastBit;
}

QString Track::Title() {
  return GetDataElement(kTitle);
}

void Track::Title(const QString&) {
  App().MsgBox(QStringLiteral("need to implement"));
}

QString Track::FilePath() {
  const QString path = GetDataElement(kPath);
  // Only one leading colon goes: ":Music:a.mp3" becomes "Music:a.mp3".
  return path.startsWith(QLatin1Char(':')) ? path.mid(1) : path;
}

QString Track::Album() {
  return TextOrDefault(kAlbum, QStringLiteral("Unknown Album"));
}
QString Track::Artist() {
  return TextOrDefault(kArtist, QStringLiteral("Unknown Artist"));
}
QString Track::Genre() {
  return TextOrDefault(kGenre, QStringLiteral("Unknown Genre"));
}
QString Track::Composer() {
  return GetDataElement(kComposer);
}
QString Track::AlbumArtist() {
  return GetDataElement(kAlbumArtist);
}

::FolderItem Track::FolderItem(const ::FolderItem& root) {
  App().MsgBox(QStringLiteral("check track.FolderItem"));
  // With the leading colon already removed, the first part names a child of root rather than being
  // empty.
  return Volumes::ResolveInside(root, FilePath().split(QLatin1Char(':')));
}
