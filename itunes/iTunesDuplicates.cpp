// The duplicate-song finder of the library object: tracks grouped by whole
// seconds of playing time, then compared pair by pair by sampled file contents
// or by their audio fingerprints.
#include "AudioFingerprint.h"
#include "NotificationManager.h"
#include "NumberConversion.h"
#include "RegularFile.h"
#include "iTunesClass.h"
#include "iTunesTrack.h"

#include <Cooperative.h>
#include <QHash>
#include <mutex>
#include <vector>

namespace {

constexpr std::int64_t kSampleBlock = 2000;

// Fingerprints by persistent id, for every library object of the process.
std::mutex gMasterListMutex;
QHash<QString, Fingerprint> masterList;

Fingerprint CachedFingerprint(iTunesTrack& track) {
  // Tracks without a persistent id would share one key: each is computed anew.
  if (track.PersistentID.isEmpty()) return AudioFingerprint::LoadSongAndSumFrequencyBands(track);
  {
    const std::lock_guard lock(gMasterListMutex);
    const auto found = masterList.constFind(track.PersistentID);
    if (found != masterList.constEnd()) return *found;
  }
  const Fingerprint computed = AudioFingerprint::LoadSongAndSumFrequencyBands(track);
  const std::lock_guard lock(gMasterListMutex);
  masterList.insert(track.PersistentID, computed);
  return computed;
}

// Three blocks of each file, at three quarters, a half and a quarter of its own
// length; never the whole file.
bool SampledContentsEqual(const FolderItem& a, const FolderItem& b) {
  const RegularFile first(a);
  const RegularFile second(b);
  const auto at = [](const RegularFile& file, int k) {
    return NumberConversion::RealToInt64(file.Length() - file.Length() / 4.0 * k);
  };
  for (int k = 1; k <= 3; ++k) {
    if (first.ReadAt(at(first, k), kSampleBlock) != second.ReadAt(at(second, k), kSampleBlock)) return false;
    platform::Yield();
  }
  return true;
}

bool IsProtected(const iTunesTrack& track) {
  return track.Kind.left(9) == QLatin1String("Protected");
}

} // namespace

QList<std::shared_ptr<iTunesTrackList>> iTunesClass::DuplicateTracks() const {
  QList<std::shared_ptr<iTunesTrackList>> duplicates;
  for (const auto& group : FindSimilarTracksBasedOnTime(Tracks())) {
    duplicates += FindDuplicateTracksBasedOnFile(group->Tracks);
    platform::Yield();
  }
  return duplicates;
}

void iTunesClass::ForgetFingerprints() {
  const std::lock_guard lock(gMasterListMutex);
  masterList.clear();
}

QList<std::shared_ptr<iTunesTrackList>>
iTunesClass::FindSimilarTracksBasedOnTime(const QList<std::shared_ptr<iTunesTrack>>& tracks) const {
  // Groups in the order their first track comes in the library.
  QHash<std::int32_t, qsizetype> groupOfSeconds;
  QList<std::shared_ptr<iTunesTrackList>> groups;
  for (const auto& track : tracks) {
    const std::int32_t seconds = NumberConversion::RealToInt32(track->TotalTime / 1000.0);
    const auto found = groupOfSeconds.constFind(seconds);
    if (found == groupOfSeconds.constEnd()) {
      groupOfSeconds.insert(seconds, groups.size());
      groups.append(std::make_shared<iTunesTrackList>());
    }
    groups.at(groupOfSeconds.value(seconds))->Add(track);
    platform::Yield();
  }
  QList<std::shared_ptr<iTunesTrackList>> similar;
  for (const auto& group : groups) {
    if (group->Tracks.size() >= 2) similar.append(group);
    platform::Yield();
  }
  return similar;
}

QList<std::shared_ptr<iTunesTrackList>>
iTunesClass::FindDuplicateTracksBasedOnFile(const QList<std::shared_ptr<iTunesTrack>>& tracks) const {
  QList<std::shared_ptr<iTunesTrackList>> found;
  std::vector<bool> used(static_cast<std::size_t>(tracks.size()), false);
  const qsizetype last = tracks.size() - 1;
  // Track i stays the outer track even when an earlier pass used it: where the
  // pair test is not transitive, its own matches can still form a list.
  for (qsizetype i = 0; i < last; ++i) {
    auto list = std::make_shared<iTunesTrackList>();
    for (qsizetype j = i + 1; j <= last; ++j) {
      if (!used[j] && FolderItemsExact(*tracks.at(i), *tracks.at(j))) {
        if (!used[i]) {
          list->Add(tracks.at(i));
          used[i] = true;
        }
        list->Add(tracks.at(j));
        used[j] = true;
      }
      platform::Yield();
    }
    if (list->Tracks.size() >= 2) found.append(list);
    platform::Yield();
  }
  return found;
}

bool iTunesClass::FolderItemsExact(iTunesTrack& first, iTunesTrack& second) const {
  const ::FolderItem a = first.FolderItem();
  const ::FolderItem b = second.FolderItem();
  // Only regular files are compared: a FIFO, a device or a folder is never read.
  if (a.IsNil() || b.IsNil() || !RegularFile::Is(a) || !RegularFile::Is(b)) return false;
  NotificationManager::Post(QStringLiteral("update status"),
                            QStringLiteral("Comparing %1 and %2").arg(first.Name, second.Name));
  const bool firstProtected = IsProtected(first);
  if (firstProtected != IsProtected(second)) return false;
  // Equal kind, bit rate and size decide by contents alone; protected files
  // are never decoded.
  if (first.Kind == second.Kind && first.BitRate == second.BitRate && first.Size == second.Size)
    return SampledContentsEqual(a, b);
  if (firstProtected) return SampledContentsEqual(a, b);
  return AudioFingerprint::Matches(CachedFingerprint(first), CachedFingerprint(second));
}
