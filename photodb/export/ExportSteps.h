#pragma once
// The albums a run has reached and the photos it has handed out, in album
// order, until each is taken back in that order: a photo's result may come
// before those of the photos handed out before it, and waits for them. Albums
// and photos are numbered alike (their sequence), which the worker that does
// a photo hands back with its result. Besides: how many photos may be in
// flight (handed out and not yet taken back), the photos refused for want of
// descriptors that are to be tried again on their own, and where the photos
// taken back stood once the run ended.

#include "ExportJob.h"

#include <QString>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

class iPodImage;

class ExportSteps {
public:
  struct Step {
    bool IsAlbum = false;
    std::shared_ptr<iPodImage> Image; // photos
    std::size_t Album = 0;
    std::int64_t InAlbum = 0;
    std::int64_t Number = 0; // photos: among all photos handed out, from 1
    std::uint32_t ImageId = 0;
    QString Folder; // the album folder's name
    QString FileName;
    bool Empty = false;                 // albums: it has no photo
    bool Repeat = false;                // photos: its file is an earlier photo's
    bool TriedAlone = false;            // photos: tried again once refused for want of descriptors
    std::optional<ExportResult> Result; // photos: known once taken back
  };

  // Photos in flight at most.
  void SetInFlight(std::int64_t most) { _inFlight = most; }
  // Half as many from now on, one at least.
  void HalveInFlight();
  // True while the photo handed out last may go into flight beside those
  // handed out before it and not yet taken back.
  bool RoomInFlight() const { return _handedOut - 1 - _takenBack < _inFlight; }

  // The album `album` (its folder `folder`) is reached.
  void AddAlbum(std::size_t album, const QString& folder, bool empty);
  // The photo `photo` is handed out: its sequence; it gets its Number here.
  std::uint64_t AddPhoto(Step photo);
  // The step `sequence` while it waits to be taken back in order; null after.
  Step* Of(std::uint64_t sequence);
  // The next step in order, once it may be taken back: an album, or a photo with its result.
  std::optional<Step> TakeNext();
  bool Empty() const { return _steps.empty(); }
  // Photos handed out so far, over the whole run.
  std::int64_t HandedOut() const { return _handedOut; }

  // A photo refused for want of descriptors, to be tried again on its own.
  void TryAgainLater(std::uint64_t sequence) { _tryAgain.push_back(sequence); }
  bool AnyToTryAgain() const { return !_tryAgain.empty(); }
  std::uint64_t TakeToTryAgain();

  // The run ended: every photo without a result is dropped, and none is tried again.
  void DropTheRest();
  // Every photo of every album was handed out.
  void AllHandedOut() { _allHandedOut = true; }
  bool HandedOutAll() const { return _allHandedOut; }
  // The photos taken back reached the point where the run ended: no album
  // line more is told.
  void Pass() { _passed = true; }
  bool Passed() const { return _passed; }
  // A photo handed out was dropped when the run ended.
  void Dropped() { ++_dropped; }
  std::int64_t DroppedCount() const { return _dropped; }

private:
  std::deque<Step> _steps;
  std::uint64_t _firstSequence = 0; // of _steps.front()
  std::int64_t _handedOut = 0;
  std::int64_t _takenBack = 0;
  std::int64_t _inFlight = 1;
  std::deque<std::uint64_t> _tryAgain;
  bool _allHandedOut = false;
  bool _passed = false;
  std::int64_t _dropped = 0;
};
