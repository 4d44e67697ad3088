/*
 * Steps wait in a deque whose front has sequence _firstSequence, so a sequence maps to an index by
 * subtraction. TakeNext releases them only in order, and a photo only once it has a result;
 * DropTheRest gives every waiting photo a Cancelled result so the rest can drain.
 */
#include "ExportSteps.h"

#include <algorithm>
#include <utility>

void ExportSteps::HalveInFlight() {
  _inFlight = std::max<std::int64_t>(_inFlight / 2, 1);
}

void ExportSteps::AddAlbum(std::size_t album, const QString& folder, bool empty) {
  Step step;
  step.IsAlbum = true;
  step.Album = album;
  step.Folder = folder;
  step.Empty = empty;
  _steps.push_back(std::move(step));
}

std::uint64_t ExportSteps::AddPhoto(Step photo) {
  photo.Number = ++_handedOut;
  _steps.push_back(std::move(photo));
  // Worked example: with _firstSequence 5 and three steps after the push, the new photo's sequence
  // is 7.
  return _firstSequence + _steps.size() - 1;
}

ExportSteps::Step* ExportSteps::Of(std::uint64_t sequence) {
  if (sequence < _firstSequence || sequence - _firstSequence >= _steps.size()) return nullptr;
  return &_steps[sequence - _firstSequence];
}

std::optional<ExportSteps::Step> ExportSteps::TakeNext() {
  if (_steps.empty() || !(_steps.front().IsAlbum || _steps.front().Result)) return std::nullopt;
  Step step = std::move(_steps.front());
  _steps.pop_front();
  ++_firstSequence;
  // Only photos count as taken back, since RoomInFlight compares photo counts.
  if (!step.IsAlbum) ++_takenBack;
  return step;
}

std::uint64_t ExportSteps::TakeToTryAgain() {
  const std::uint64_t sequence = _tryAgain.front();
  _tryAgain.pop_front();
  return sequence;
}

void ExportSteps::DropTheRest() {
  _tryAgain.clear();
  // The cancelled result carries sequence 0: the step's place in the deque identifies it.
  for (Step& step : _steps)
    if (!step.IsAlbum && !step.Result) step.Result = ResultOf(ExportJob::Kind::Photo, 0, PhotoOutcome::Cancelled);
}
