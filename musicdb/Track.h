#pragma once
// One track record ("mhit"): a long fixed header with the track's numbers,
// then the data objects that carry its texts. The track keeps its bytes and
// answers for every field and text from them.

#include "DataObjectList.h"
#include "MusicEnums.h"
#include "MusicRecord.h"
#include "iPodDateTime.h"
#include "iPodRating.h"
#include "iPodTrackLength.h"
#include "iPodTrackSize.h"

#include <FolderItem.h>

class BaseMHODElement;

class Track : public MusicRecord {
public:
  // A new record: header size 388, visible, rating 0, the three dates now.
  Track() : Track(iPodDateTime()) {}
  // The same with the three dates at `now` (a list of new records shares one moment).
  explicit Track(const iPodDateTime& now);

  void Read(const std::shared_ptr<DatabaseDevice>& device, BinaryStream& stream) override;
  std::int32_t GetSectionSize() override;
  using BaseDatabaseElement::GetChildByType;
  using BaseDatabaseElement::GetDataElement;
  // The first text object of `type` among the track's own data objects, or null.
  std::shared_ptr<StringMHOD> GetChildByType(std::int32_t type);
  // That object's text, or "" when there is none.
  QString GetDataElement(std::int32_t type);

  std::int32_t Id() const { return Field<std::int32_t>(16); }
  GlobalEnums::MediaType MediaType() const {
    return static_cast<GlobalEnums::MediaType>(Field<std::int32_t>(208));
  }
  iPodTrackSize FileSize() const { return iPodTrackSize(Field<std::uint32_t>(36)); }
  iPodTrackLength Length() const { return iPodTrackLength(Field<std::uint32_t>(40)); }
  iPodRating Rating() const { return iPodRating(Field<std::uint8_t>(31)); }
  std::uint32_t TrackNumber() const { return Field<std::uint32_t>(44); }
  std::uint32_t DiscNumber() const { return Field<std::uint32_t>(92); }
  std::uint32_t Year() const { return Field<std::uint32_t>(52); }
  std::int32_t PlayCount() const { return Field<std::int32_t>(80); }
  bool IsPodcast() const;

  QString Title();
  // Nothing is ever written back: this only says so.
  void Title(const QString& title);
  // The device path of the track's file, ":"-separated, less one leading ":".
  QString FilePath();
  QString Artist();
  QString Album();
  QString Genre();
  QString Composer();
  QString AlbumArtist();
  // The item `FilePath` names under `root`, walking one child per ":"-separated
  // part; nil when a part is "." or "..", or the item would lie outside `root`.
  ::FolderItem FolderItem(const ::FolderItem& root);

  // The stored values the accessors above do not give.
  std::int32_t DataObjectCount() const { return Field<std::int32_t>(12); }
  std::int32_t Visible() const { return HeaderPassed() ? Field<std::int32_t>(20) : 1; }
  std::int32_t FileType() const { return Field<std::int32_t>(24); }
  std::uint32_t AlbumTrackCount() const { return Field<std::uint32_t>(48); }
  std::uint32_t Bitrate() const { return Field<std::uint32_t>(56); }
  std::uint32_t SampleRate() const { return Field<std::uint32_t>(60); }
  std::int32_t VolumeAdjustment() const { return Field<std::int32_t>(64); }
  std::int32_t PlayCount2() const { return Field<std::int32_t>(84); }
  std::uint32_t TotalDiscCount() const { return Field<std::uint32_t>(96); }
  std::int32_t UserId() const { return Field<std::int32_t>(100); }
  std::uint32_t BookmarkTime() const { return Field<std::uint32_t>(108); }
  std::int64_t DbId() const { return Field<std::int64_t>(112); }
  std::uint64_t DbId2() const { return Field<std::uint64_t>(168); }
  std::int16_t Bpm() const { return Field<std::int16_t>(122); }
  std::int16_t ArtworkCount() const { return Field<std::int16_t>(124); }
  std::int16_t HasGaplessData() const { return Field<std::int16_t>(256); }
  // From offset 352, where the header reaches past it; else 0.
  std::uint32_t ArtworkIdLink() const;
  bool IsChecked() const { return Field<std::uint8_t>(120) != 0; }
  bool SkipWhenShuffling() const { return Field<std::uint8_t>(165) != 0; }
  bool RememberPlaybackPosition() const { return Field<std::uint8_t>(166) != 0; }
  bool PodcastFlag() const { return Field<std::uint8_t>(167) != 0; }
  bool HasLyrics() const { return Field<std::uint8_t>(176) != 0; }
  bool IsVideoFile() const { return Field<std::uint8_t>(177) != 0; }
  iPodDateTime DateLastModified() const { return Date(32); }
  iPodDateTime DateLastPlayed() const { return Date(88); }
  iPodDateTime DateAdded() const { return Date(104); }
  // Every data object, read anew from the track's bytes.
  std::vector<std::shared_ptr<BaseMHODElement>> DataObjects() const;
  // The moment a record that was not read whole gives as its three dates.
  void MadeAt(const iPodDateTime& moment) { _madeAt = moment.TimeStamp(); }

private:
  iPodDateTime Date(std::int64_t offset) const;
  QString TextOrDefault(std::int32_t type, const QString& fallback);

  DataObjectList _dataObjects;
  // The stamp of the moment the record was made: its dates until it is read.
  std::uint32_t _madeAt = 0;
};
