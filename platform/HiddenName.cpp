/*
 * Names hidden entries, such as temporary files, uniquely within the process. It records each one
 * made in a process-wide registry keyed by a counter, so that entries still standing at exit are
 * unlinked by AbandonAll. AbandonAll is registered with atexit on first use of the registry. Once
 * it has run, Make refuses with ECANCELED. Remove and the destructor unlink the entry and drop it
 * from the registry.
 */
#include "HiddenName.h"

#include <QFile>
#include <QString>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <unordered_map>
#include <utility>

namespace {

struct Standing {
  FolderHandle In;
  QByteArray Name;
  HiddenName::Entry Kind;
};

// The hidden entries of this process that stand, by key. Never destroyed: a
// thread nobody waits for may still use it as the process ends.
struct Registry {
  std::mutex Lock;
  std::unordered_map<std::uint64_t, Standing> Entries;
  std::uint64_t NextKey = 1;
  bool Abandoned = false;

  static Registry& Get() {
    static Registry* const registry = [] {
      auto* made = new Registry();
      std::atexit(HiddenName::AbandonAll);
      return made;
    }();
    return *registry;
  }
};

int RemoveEntry(const FolderHandle& in, const QByteArray& name, HiddenName::Entry kind) {
  return ::unlinkat(in.Descriptor(), name.constData(), kind == HiddenName::Entry::Folder ? AT_REMOVEDIR : 0);
}

} // namespace

QByteArray HiddenName::Next(const char* kind, const char* suffix) {
  static const pid_t process = ::getpid();
  static std::atomic<std::uint64_t> counter{0};
  const QString prefix =
      *kind ? QStringLiteral(".snapwick-%1-").arg(QLatin1String(kind)) : QStringLiteral(".snapwick-");
  // kind "tmp", suffix ".jpg", process 4242, first call: ".snapwick-tmp-4242-0.jpg". The atomic
  // counter keeps names distinct even for callers outside the lock.
  return (prefix + QStringLiteral("%1-%2").arg(process).arg(counter++)).toUtf8() + suffix;
}

bool HiddenName::Make(const FolderHandle& in, Entry entry, const char* kind, const char* suffix,
                      const std::function<int(const QByteArray& name)>& make) {
  Registry& registry = Registry::Get();
  // The lock is held across make(name), so AbandonAll cannot run between the entry's creation and
  // its registration. No entry made here escapes the exit cleanup.
  const std::lock_guard lock(registry.Lock);
  if (registry.Abandoned) {
    errno = ECANCELED;
    return false;
  }
  const QByteArray name = Next(kind, suffix);
  if (make(name) < 0) return false;
  _in = in;
  _name = name;
  _entry = entry;
  _key = registry.NextKey++;
  registry.Entries.emplace(_key, Standing{in, name, entry});
  return true;
}

bool HiddenName::Remove() {
  if (!Stands()) return true;
  // ENOENT means the entry is already gone, which counts as removed.
  if (RemoveEntry(_in, _name, _entry) != 0 && errno != ENOENT) return false;
  Forget();
  return true;
}

void HiddenName::Forget() {
  if (!Stands()) return;
  _name.clear();
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.Lock);
  registry.Entries.erase(_key);
}

// One the disk would not remove stays known for the end of the process.
HiddenName::~HiddenName() {
  // When the unlink fails, the key stays in the registry so that AbandonAll tries again at exit.
  if (Stands() && RemoveEntry(_in, _name, _entry) != 0 && errno != ENOENT) return;
  Forget();
}

void HiddenName::AbandonAll() {
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.Lock);
  registry.Abandoned = true;
  // Swapping the map out under the lock leaves it empty, so a later Forget erases nothing. Failed
  // unlinks at exit are ignored.
  for (const auto& [key, standing] : std::exchange(registry.Entries, {}))
    RemoveEntry(standing.In, standing.Name, standing.Kind);
}

bool HiddenName::Abandoned() {
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.Lock);
  return registry.Abandoned;
}

QStringList HiddenName::StandingPaths() {
  Registry& registry = Registry::Get();
  const std::lock_guard lock(registry.Lock);
  QStringList paths;
  for (const auto& [key, standing] : registry.Entries)
    paths << standing.In.ItemOf(QFile::decodeName(standing.Name)).NativePath();
  return paths;
}
