#include "RecentSourceFiles.h"

#include <Cooperative.h>
#include <WindowThread.h>
#include <algorithm>
#include <utility>

namespace {

// Thumbnail files held between photos: a device keeps its photos of one size
// in a few files, and an album's photos come from one or two of them at a time.
constexpr std::size_t kKept = 8;
// Files let go of and not yet closed, at most.
constexpr std::size_t kClosing = 16;

} // namespace

RecentSourceFiles::RecentSourceFiles(std::shared_ptr<platform::CallsInFlight> deviceCalls)
    : _kept(kKept), _closer(kClosing),
      _calls(deviceCalls ? std::move(deviceCalls) : std::make_shared<platform::CallsInFlight>()) {}

RecentSourceFiles::~RecentSourceFiles() {
  LetGoAll();
}

void RecentSourceFiles::Use(std::shared_ptr<const ReadOnlyFile> file) {
  const auto known = std::find(_recent.begin(), _recent.end(), file);
  if (known != _recent.end()) _recent.erase(known);
  _recent.push_front(std::move(file));
  while (_recent.size() > _kept) {
    _closer.Close(std::move(_recent.back()));
    _recent.pop_back();
  }
}

void RecentSourceFiles::KeepFewer() {
  _kept = std::max<std::size_t>(_kept / 2, 1);
}

void RecentSourceFiles::LetGo(std::shared_ptr<const void> holder) {
  _closer.Close(std::move(holder));
}

void RecentSourceFiles::LetGoAll() {
  for (auto& file : std::exchange(_recent, {}))
    _closer.Close(std::move(file));
}

bool RecentSourceFiles::NotAnswering() const {
  const std::optional<std::int64_t> oldest = _calls->OldestSince();
  return oldest && platform::Milliseconds() - *oldest >= platform::WaitNotice::kAfterMs;
}

void RecentSourceFiles::TellNotAnswering() {
  const bool waiting = NotAnswering();
  if (waiting == _told) return;
  _told = waiting;
  platform::WaitNotice::TellRunningFiber(platform::WaitNotice::Device, waiting);
}
