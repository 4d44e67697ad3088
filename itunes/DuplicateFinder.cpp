#include "DuplicateFinder.h"

#include "FingerprintWorkers.h"
#include "NotificationManager.h"
#include "NumberConversion.h"
#include "RegularFile.h"
#include "iTunesTrack.h"
#include "iTunesTrackList.h"

#include <Cooperative.h>
#include <Exceptions.h>
#include <QFile>
#include <QHash>
#include <QLoggingCategory>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <numeric>
#include <sys/stat.h>
#include <tuple>

Q_LOGGING_CATEGORY(lcDuplicates, "snapwick.itunes.duplicates")

namespace {

constexpr std::int64_t kSampleBlock = 2000;

// Fingerprints by persistent id, for every search of the process.
std::mutex gMasterListMutex;
QHash<QString, SoundFingerprint> masterList;

std::optional<SoundFingerprint> Remembered(const QString& persistentId) {
  const std::lock_guard lock(gMasterListMutex);
  const auto found = masterList.constFind(persistentId);
  if (found == masterList.constEnd()) return std::nullopt;
  return *found;
}

void Remember(const QString& persistentId, const SoundFingerprint& fingerprint) {
  const std::lock_guard lock(gMasterListMutex);
  masterList.insert(persistentId, fingerprint);
}

bool IsProtected(const iTunesTrack& track) {
  return track.Kind.left(9) == QLatin1String("Protected");
}

// By track id; a library that repeats an id is ordered by what else tells the
// tracks apart, never by where they stand in it.
bool ById(const std::shared_ptr<iTunesTrack>& a, const std::shared_ptr<iTunesTrack>& b) {
  return std::tie(a->TrackID, a->PersistentID, a->Location, a->Name) <
         std::tie(b->TrackID, b->PersistentID, b->Location, b->Name);
}

// The groups of pairs that matched: two tracks are in one group when a chain
// of matching pairs joins them.
class Components {
public:
  explicit Components(std::size_t count) : _parent(count) { std::iota(_parent.begin(), _parent.end(), 0); }
  std::size_t Root(std::size_t i) {
    while (_parent[i] != i)
      i = _parent[i] = _parent[_parent[i]];
    return i;
  }
  // The smaller index stays the root, so roots come in track order.
  void Join(std::size_t a, std::size_t b) {
    const std::size_t rootA = Root(a);
    const std::size_t rootB = Root(b);
    _parent[std::max(rootA, rootB)] = std::min(rootA, rootB);
  }

private:
  std::vector<std::size_t> _parent;
};

// The three blocks at three quarters, a half and a quarter of the file's own
// length, each prefixed by its length so that no two different triples read
// alike.
struct Sample {
  QByteArray Key;
  bool SaysNothing = true; // every block is one byte value repeated (or empty)
};

bool OneByteRepeated(const QByteArray& block) {
  return std::all_of(block.cbegin(), block.cend(), [&](char c) { return c == block.front(); });
}

Sample SampleOf(const FolderItem& file) {
  const RegularFile open(file);
  Sample sample;
  for (int k = 1; k <= 3; ++k) {
    const std::int64_t at = NumberConversion::RealToInt64(open.Length() - open.Length() / 4.0 * k);
    const QByteArray block = open.ReadAt(at, kSampleBlock);
    sample.Key += QByteArray::number(block.size()) + ':' + block;
    sample.SaysNothing = sample.SaysNothing && OneByteRepeated(block);
  }
  return sample;
}

// Why a track's file cannot be compared at all, or nothing when it is a
// regular file. A missing file is no fault of the search: it says nothing.
std::optional<QString> Unusable(const FolderItem& file, bool* missing) {
  struct stat info {};
  *missing = false;
  if (::stat(QFile::encodeName(file.NativePath()).constData(), &info) != 0) {
    const int error = errno;
    *missing = error == ENOENT || error == ENOTDIR;
    return QStringLiteral("\"%1\" cannot be reached: %2")
        .arg(file.NativePath(), QString::fromLocal8Bit(std::strerror(error)));
  }
  if (!S_ISREG(info.st_mode)) return QStringLiteral("\"%1\" is not a regular file").arg(file.NativePath());
  return std::nullopt;
}

} // namespace

QString LeftOutTrack::Describe() const {
  // One arg() call: a name may itself hold "%1".
  return QStringLiteral("track %1 (\"%2\") left out: %3")
      .arg(QString::number(Track->TrackID), Track->Name, Reason);
}

// What the search found out about one track, each thing once.
struct DuplicateFinder::Candidate {
  std::shared_ptr<iTunesTrack> Track;
  ::FolderItem File;
  bool Protected = false;
  bool Readable = true;
  int Contents = -1; // tracks of one group whose sampled blocks are equal share the number
  bool ContentsSayNothing = false;
  int Job = -1; // the fingerprint ordered for it
  std::optional<SoundFingerprint> Fingerprint;

  bool SameRecord(const Candidate& other) const {
    return Track->Kind == other.Track->Kind && Track->BitRate == other.Track->BitRate &&
           Track->Size == other.Track->Size;
  }
  // Kind, bit rate and size alike, or both protected: the sampled blocks decide.
  bool ComparesContents(const Candidate& other) const {
    return Protected == other.Protected && (Protected || SameRecord(other));
  }
  // Unless the blocks differ, or are alike but hold nothing of the song and
  // the files may be decoded: then the fingerprints decide.
  bool ComparesFingerprints(const Candidate& other) const {
    if (Protected || other.Protected) return false;
    return !SameRecord(other) || (Contents == other.Contents && ContentsSayNothing);
  }
};

DuplicateFinder::DuplicateFinder(int workers) : _workers(workers) {}

DuplicateFinder::~DuplicateFinder() = default;

void DuplicateFinder::ForgetFingerprints() {
  const std::lock_guard lock(gMasterListMutex);
  masterList.clear();
}

QList<std::shared_ptr<iTunesTrackList>>
DuplicateFinder::Find(const QList<std::shared_ptr<iTunesTrack>>& tracks) {
  _leftOut.clear();
  _jobs.clear();
  _pool = std::make_unique<FingerprintWorkers>(_workers);
  // Every group's files are looked at and its fingerprints ordered first, so
  // that the workers are busy while the groups are compared in turn.
  std::vector<Group> groups;
  for (const auto& similar : FindSimilarTracksBasedOnTime(tracks)) {
    Group group = Candidates(similar);
    if (group.size() >= 2) {
      SampleContents(group);
      OrderFingerprints(group);
      groups.push_back(std::move(group));
    }
    platform::Yield();
  }
  QList<std::shared_ptr<iTunesTrackList>> found;
  for (Group& group : groups) {
    CollectFingerprints(group);
    found += FindDuplicateTracksBasedOnFile(group);
    platform::Yield();
  }
  _pool.reset();
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return ById(a->Tracks.first(), b->Tracks.first()); });
  std::sort(_leftOut.begin(), _leftOut.end(),
            [](const LeftOutTrack& a, const LeftOutTrack& b) { return ById(a.Track, b.Track); });
  return found;
}

QList<QList<std::shared_ptr<iTunesTrack>>>
DuplicateFinder::FindSimilarTracksBasedOnTime(const QList<std::shared_ptr<iTunesTrack>>& tracks) const {
  QHash<std::int32_t, QList<std::shared_ptr<iTunesTrack>>> bySeconds;
  for (const auto& track : tracks) {
    // Without a playing time the windows would all fall on the file's start:
    // such tracks say nothing and are not compared.
    if (track->TotalTime > 0)
      bySeconds[NumberConversion::RealToInt32(track->TotalTime / 1000.0)].append(track);
    platform::Yield();
  }
  QList<QList<std::shared_ptr<iTunesTrack>>> similar;
  for (auto& group : bySeconds) {
    if (group.size() < 2) continue;
    std::sort(group.begin(), group.end(), ById);
    similar.append(std::move(group));
  }
  std::sort(similar.begin(), similar.end(),
            [](const auto& a, const auto& b) { return ById(a.first(), b.first()); });
  return similar;
}

DuplicateFinder::Group DuplicateFinder::Candidates(const QList<std::shared_ptr<iTunesTrack>>& tracks) {
  Group group;
  for (const auto& track : tracks) {
    Candidate candidate;
    candidate.Track = track;
    candidate.File = track->FolderItem();
    candidate.Protected = IsProtected(*track);
    bool missing = false;
    const std::optional<QString> unusable =
        candidate.File.IsNil() ? std::nullopt : Unusable(candidate.File, &missing);
    if (unusable && !missing) Leave(candidate, *unusable);
    if (!candidate.File.IsNil() && !unusable) group.push_back(std::move(candidate));
    platform::Yield();
  }
  return group;
}

void DuplicateFinder::SampleContents(Group& group) {
  QHash<QByteArray, int> numbers;
  for (Candidate& candidate : group) {
    const bool needed = std::any_of(group.begin(), group.end(), [&](const Candidate& other) {
      return &other != &candidate && candidate.ComparesContents(other);
    });
    if (!needed) continue;
    try {
      const Sample sample = SampleOf(candidate.File);
      candidate.Contents = numbers.value(sample.Key, static_cast<int>(numbers.size()));
      numbers.insert(sample.Key, candidate.Contents);
      candidate.ContentsSayNothing = sample.SaysNothing;
    } catch (const RuntimeException& e) {
      Leave(candidate, e.Message);
    }
    platform::Yield();
  }
}

void DuplicateFinder::OrderFingerprints(Group& group) {
  for (Candidate& candidate : group) {
    const bool needed =
        candidate.Readable && std::any_of(group.begin(), group.end(), [&](const Candidate& other) {
          return &other != &candidate && other.Readable && candidate.ComparesFingerprints(other);
        });
    if (!needed) continue;
    // Tracks without a persistent id would share one key: each is computed anew.
    const QString& id = candidate.Track->PersistentID;
    if (!id.isEmpty()) candidate.Fingerprint = Remembered(id);
    if (candidate.Fingerprint) continue;
    // One fingerprint per persistent id, as the cache keeps them.
    candidate.Job = id.isEmpty() ? -1 : _jobs.value(id, -1);
    if (candidate.Job < 0) candidate.Job = _pool->Submit({candidate.File, candidate.Track->TotalTime});
    if (!id.isEmpty()) _jobs.insert(id, candidate.Job);
    platform::Yield();
  }
}

void DuplicateFinder::CollectFingerprints(Group& group) {
  for (Candidate& candidate : group) {
    if (candidate.Job < 0) continue;
    FingerprintWorkers::Result result = _pool->Await(candidate.Job);
    if (!result.Fingerprint) {
      Leave(candidate, result.Error);
      continue;
    }
    candidate.Fingerprint = std::move(result.Fingerprint);
    if (!candidate.Track->PersistentID.isEmpty())
      Remember(candidate.Track->PersistentID, *candidate.Fingerprint);
    platform::Yield();
  }
}

QList<std::shared_ptr<iTunesTrackList>> DuplicateFinder::FindDuplicateTracksBasedOnFile(Group& group) const {
  Components components(group.size());
  for (std::size_t i = 0; i + 1 < group.size(); ++i) {
    for (std::size_t j = i + 1; j < group.size(); ++j) {
      // A pair already joined through others needs no test of its own.
      if (group[i].Readable && group[j].Readable && components.Root(i) != components.Root(j) &&
          FolderItemsExact(group[i], group[j]))
        components.Join(i, j);
      platform::Yield();
    }
  }
  QHash<std::size_t, std::shared_ptr<iTunesTrackList>> lists;
  QList<std::shared_ptr<iTunesTrackList>> found;
  for (std::size_t i = 0; i < group.size(); ++i) {
    const std::size_t root = components.Root(i);
    if (root == i) continue;
    auto& list = lists[root];
    if (!list) {
      list = std::make_shared<iTunesTrackList>();
      list->Add(group[root].Track);
      found.append(list);
    }
    list->Add(group[i].Track);
  }
  return found;
}

bool DuplicateFinder::FolderItemsExact(const Candidate& first, const Candidate& second) const {
  NotificationManager::Post(QStringLiteral("update status"),
                            QStringLiteral("Comparing %1 and %2").arg(first.Track->Name, second.Track->Name));
  if (first.Protected != second.Protected) return false;
  if (first.ComparesContents(second)) {
    if (first.Contents != second.Contents) return false;
    if (!first.ContentsSayNothing) return true;
  }
  if (!first.ComparesFingerprints(second) || !first.Fingerprint || !second.Fingerprint) return false;
  return AudioFingerprint::Matches(*first.Fingerprint, *second.Fingerprint);
}

void DuplicateFinder::Leave(Candidate& candidate, const QString& reason) {
  candidate.Readable = false;
  _leftOut.append({candidate.Track, reason});
  qCWarning(lcDuplicates, "%s", qPrintable(_leftOut.last().Describe()));
}
