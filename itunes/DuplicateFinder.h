#pragma once
// One search for the tracks of a library that hold the same song: tracks of
// the same whole seconds of playing time, compared pair by pair by three
// sampled blocks of their files or by their audio fingerprints.
//
// Every pair that matches joins one group, however the pairs chain, and what
// is found depends only on the tracks, not on their order in the library:
// members come by track id, groups by their smallest id. A track whose file is
// missing is never a duplicate; one whose file is there but cannot be read
// (no regular file, no permission, no sound that can be decoded) is left out
// with a log line and the search goes on. Each track's file is looked at once
// per search. Fingerprints are computed on worker threads; the pair tests, the
// "update status" messages and the fingerprint cache stay on the caller's
// thread, so the result is the same with one worker or many.

#include "AudioFingerprint.h"

#include <FolderItem.h>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <vector>

class FingerprintWorkers;
class iTunesTrack;
class iTunesTrackList;

struct LeftOutTrack {
  std::shared_ptr<iTunesTrack> Track;
  QString Reason; // plain words that name the file
  // "track 12 (\"Name\") left out: …"
  QString Describe() const;
};

class DuplicateFinder {
public:
  // `workers` threads compute fingerprints; 0: one per core.
  explicit DuplicateFinder(int workers = 0);
  ~DuplicateFinder();

  // The groups of two or more tracks, each group's tracks by id, the groups by
  // their smallest id. Posts "update status" for every pair it compares.
  QList<std::shared_ptr<iTunesTrackList>> Find(const QList<std::shared_ptr<iTunesTrack>>& tracks);
  // The tracks the last search could not read, by track id.
  const QList<LeftOutTrack>& LeftOut() const { return _leftOut; }

  // Empties the fingerprints kept for the whole process (tests, benchmarks).
  static void ForgetFingerprints();

private:
  struct Candidate;
  using Group = std::vector<Candidate>;

  QList<QList<std::shared_ptr<iTunesTrack>>>
  FindSimilarTracksBasedOnTime(const QList<std::shared_ptr<iTunesTrack>>& tracks) const;
  Group Candidates(const QList<std::shared_ptr<iTunesTrack>>& tracks);
  void SampleContents(Group& group);
  void OrderFingerprints(Group& group);
  void CollectFingerprints(Group& group);
  QList<std::shared_ptr<iTunesTrackList>> FindDuplicateTracksBasedOnFile(Group& group) const;
  bool FolderItemsExact(const Candidate& first, const Candidate& second) const;
  void Leave(Candidate& candidate, const QString& reason);

  const int _workers;
  std::unique_ptr<FingerprintWorkers> _pool;
  QHash<QString, int> _jobs; // fingerprint jobs by persistent id
  QList<LeftOutTrack> _leftOut;
};
