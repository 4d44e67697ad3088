#include "MountWatch.h"

#include <QHash>
#include <mutex>
#include <sys/inotify.h>
#include <unistd.h>

namespace MountWatch {
namespace {

// What ends a watched root: the kernel also tells of the end of the file
// system (IN_UNMOUNT) and of a watch it has dropped (IN_IGNORED) unasked.
constexpr std::uint32_t kEnds = IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED;

struct Watched {
  int Users = 0; // a folder watched twice has one watch
  bool Ended = false;
};

// A user has few inotify instances (128 on many systems), shared by every
// program of the session: one is held only while a root is watched, and one
// that could not be had is asked for again at the next watch.
struct Registry {
  std::mutex Mutex;
  int Descriptor = -1;
  QHash<int, Watched> Watches;

  void Release() {
    if (!Watches.isEmpty() || Descriptor < 0) return;
    ::close(Descriptor);
    Descriptor = -1;
  }

  // Takes in what the kernel has told since the last look, without waiting.
  void Drain() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t got = ::read(Descriptor, buffer, sizeof buffer);
      if (got <= 0) return;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        // Events were lost: any watched root may have ended.
        if (event->mask & IN_Q_OVERFLOW)
          for (Watched& watched : Watches)
            watched.Ended = true;
        if (!(event->mask & kEnds)) continue;
        if (const auto it = Watches.find(event->wd); it != Watches.end()) it->Ended = true;
      }
    }
  }
};

Registry& Shared() {
  static Registry registry;
  return registry;
}

} // namespace

int Add(const QByteArray& path) {
  Registry& registry = Shared();
  const std::lock_guard lock(registry.Mutex);
  if (registry.Descriptor < 0) registry.Descriptor = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (registry.Descriptor < 0) return -1;
  // An ended watch still counted must not be mistaken for the new one.
  registry.Drain();
  const int watch =
      ::inotify_add_watch(registry.Descriptor, path.constData(), IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR);
  if (watch < 0) {
    registry.Release();
    return -1;
  }
  Watched& watched = registry.Watches[watch];
  if (watched.Users++ == 0) watched.Ended = false;
  return watch;
}

void Remove(int watch) {
  Registry& registry = Shared();
  const std::lock_guard lock(registry.Mutex);
  const auto it = registry.Watches.find(watch);
  if (it == registry.Watches.end() || --it->Users > 0) return;
  if (!it->Ended) ::inotify_rm_watch(registry.Descriptor, watch);
  registry.Watches.erase(it);
  registry.Release();
}

bool Intact(int watch) {
  Registry& registry = Shared();
  const std::lock_guard lock(registry.Mutex);
  if (registry.Descriptor < 0) return false;
  registry.Drain();
  const auto it = registry.Watches.constFind(watch);
  return it != registry.Watches.cend() && !it->Ended;
}

} // namespace MountWatch
