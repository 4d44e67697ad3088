// The duplicate-song finder of the library object: one search over the
// library's own tracks with a worker per core.
#include "DuplicateFinder.h"
#include "iTunesClass.h"

QList<std::shared_ptr<iTunesTrackList>> iTunesClass::DuplicateTracks() const {
  DuplicateFinder finder;
  return finder.Find(Tracks());
}

void iTunesClass::ForgetFingerprints() {
  DuplicateFinder::ForgetFingerprints();
}
