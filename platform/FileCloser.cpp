#include "FileCloser.h"

#include "Cooperative.h"
#include "ThreadStart.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace platform {

// What the closer's thread and its owner share: the thread may outlive the owner.
struct FileCloser::Shared {
  std::mutex Lock;
  std::condition_variable Added;
  std::deque<std::shared_ptr<const void>> Waiting;
  bool Started = false;
  bool OwnerGone = false;

  void CloseAll() {
    std::unique_lock lock(Lock);
    for (;;) {
      Added.wait(lock, [this] { return OwnerGone || !Waiting.empty(); });
      if (Waiting.empty()) return;
      // Taken off the list only once closed: HasRoom counts it until then.
      std::shared_ptr<const void> next = std::exchange(Waiting.front(), nullptr);
      lock.unlock();
      next.reset();
      lock.lock();
      Waiting.pop_front();
    }
  }
};

FileCloser::FileCloser(std::size_t capacity) : _shared(std::make_shared<Shared>()), _capacity(capacity) {}

FileCloser::~FileCloser() {
  {
    const std::lock_guard lock(_shared->Lock);
    _shared->OwnerGone = true;
  }
  _shared->Added.notify_one();
}

bool FileCloser::HasRoom() const {
  const std::lock_guard lock(_shared->Lock);
  return _shared->Waiting.size() < _capacity;
}

bool FileCloser::Idle() const {
  const std::lock_guard lock(_shared->Lock);
  return _shared->Waiting.empty();
}

void FileCloser::Close(std::shared_ptr<const void> holder) {
  if (!holder || !InFiber()) return;
  {
    const std::lock_guard lock(_shared->Lock);
    // Without a thread of its own the file is closed here, as anywhere else;
    // the next one asks for the thread again.
    if (!_shared->Started && !StartDetachedThread(kThread, [shared = _shared] { shared->CloseAll(); }))
      return;
    _shared->Started = true;
    _shared->Waiting.push_back(std::move(holder));
  }
  _shared->Added.notify_one();
}

} // namespace platform
