#include "Track.h"

#include "MHODFactory.h"

#include <AppServices.h>
#include <BaseMHODElement.h>
#include <BinaryStream.h>
#include <BinaryStreamHelper.h>
#include <StringMHOD.h>
#include <Volumes.h>

namespace {

constexpr std::int32_t kRequiredHeaderSize = 258;
constexpr std::int32_t kNewHeaderSize = 388;
constexpr std::int32_t kArtworkIdOffset = 352;
constexpr std::int32_t kPodcastBit = 4;
constexpr std::int64_t kSmallestDataObject = 24;

enum TextType : std::int32_t {
  kTitle = 1,
  kPath = 2,
  kAlbum = 3,
  kArtist = 4,
  kGenre = 5,
  kComposer = 12,
  kAlbumArtist = 22,
};

template <std::size_t N> void ReadRaw(BinaryStream& stream, std::array<char, N>& into) {
  stream.ReadBytes(into.data(), N);
}

bool ReadBoolean(BinaryStream& stream) {
  return stream.ReadUInt8() != 0;
}

} // namespace

Track::Track(const iPodDateTime& now) : _dateLastModified(now), _dateLastPlayed(now), _dateAdded(now) {
  SetIdentifier("mhit");
  _requiredHeaderSize = kRequiredHeaderSize;
  _headerSize = kNewHeaderSize;
}

void Track::Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) {
  const std::int64_t start = stream.Position();
  if (!ReadRecordStart(device, stream, QStringLiteral("mhit"))) return;
  ReadFields(stream);
  if (_headerSize > kArtworkIdOffset) ReadArtworkIdLink(stream, start);
  ReadToHeaderEnd(stream);
  _childSections.reserve(Room(_dataObjectCount, stream, kSmallestDataObject));
  ReadChildren(_dataObjectCount, stream, "mhod", [&] {
    bool passed = false;
    _childSections.push_back(MHODFactory::ReadMHOD(device, stream, &passed));
    return passed;
  });
}

void Track::ReadFields(BinaryStream& stream) {
  _sectionSize = stream.ReadInt32();
  _dataObjectCount = stream.ReadInt32();
  _id = stream.ReadInt32();
  _visible = stream.ReadInt32();
  _fileType = stream.ReadInt32();
  ReadRaw(stream, _type);
  ReadRaw(stream, _compilationFlag);
  _rating = iPodRating(stream.ReadUInt8());
  _dateLastModified = iPodDateTime(stream.ReadUInt32());
  _fileSize = iPodTrackSize(stream.ReadUInt32());
  _trackLength = iPodTrackLength(stream.ReadUInt32());
  _trackNumber = stream.ReadUInt32();
  _albumTrackCount = stream.ReadUInt32();
  _year = stream.ReadUInt32();
  _bitrate = stream.ReadUInt32();
  _sampleRate = stream.ReadUInt32();
  _volumeAdjustment = stream.ReadInt32();
  ReadRaw(stream, _unk1);
  _playCount = stream.ReadInt32();
  _playCount2 = stream.ReadInt32();
  _dateLastPlayed = iPodDateTime(stream.ReadUInt32());
  _discNumber = stream.ReadUInt32();
  _totalDiscCount = stream.ReadUInt32();
  _userId = stream.ReadInt32();
  _dateAdded = iPodDateTime(stream.ReadUInt32());
  _bookmarkTime = stream.ReadUInt32();
  _dbId = stream.ReadInt64();
  _isChecked = ReadBoolean(stream);
  ReadRaw(stream, _unk2);
  _bpm = stream.ReadInt16();
  _artworkCount = stream.ReadInt16();
  ReadRaw(stream, _unk3);
  ReadRaw(stream, _hasArtwork);
  _skipWhenShuffling = ReadBoolean(stream);
  _rememberPlaybackPosition = ReadBoolean(stream);
  _podcastFlag = ReadBoolean(stream);
  _dbId2 = stream.ReadUInt64();
  _hasLyrics = ReadBoolean(stream);
  _isVideoFile = ReadBoolean(stream);
  ReadRaw(stream, _unk4);
  _mediaType = stream.ReadInt32();
  ReadRaw(stream, _unk5);
  _hasGaplessData = stream.ReadInt16();
}

void Track::ReadArtworkIdLink(BinaryStream& stream, std::int64_t recordStart) {
  // Past the fields every header has; the rest of the header is still kept raw.
  const std::int64_t resume = stream.Position();
  BinaryStreamHelper::Seek(stream, recordStart + kArtworkIdOffset, SeekOrigin::Begin);
  _artworkIdLink = stream.ReadUInt32();
  BinaryStreamHelper::Seek(stream, resume, SeekOrigin::Begin);
}

std::int32_t Track::GetSectionSize() {
  return HeaderSizePlus(_childSections);
}

std::shared_ptr<StringMHOD> Track::GetChildByType(std::int32_t type) {
  return BaseDatabaseElement::GetChildByType(_childSections, type);
}

QString Track::GetDataElement(std::int32_t type) {
  return BaseDatabaseElement::GetDataElement(_childSections, type);
}

QString Track::TextOrDefault(std::int32_t type, const QString& fallback) {
  const QString text = GetDataElement(type);
  return text.isEmpty() ? fallback : text;
}

bool Track::IsPodcast() const {
  return (_mediaType & kPodcastBit) == kPodcastBit;
}

QString Track::Title() {
  return GetDataElement(kTitle);
}

void Track::Title(const QString&) {
  App().MsgBox(QStringLiteral("need to implement"));
}

QString Track::FilePath() {
  const QString path = GetDataElement(kPath);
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
  return Volumes::ResolveInside(root, FilePath().split(QLatin1Char(':')));
}
