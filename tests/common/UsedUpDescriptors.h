#pragma once
// The process out of descriptors, as a process that has opened as many files
// as its limit allows is: the soft limit of open files lowered to just above
// the highest descriptor in use, and every free number below it taken, so that
// the next open of any thread fails with EMFILE. Everything is given back when
// it goes (or at GiveBack).

#include <Exceptions.h>
#include <QByteArray>
#include <QString>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

class UsedUpDescriptors {
public:
  UsedUpDescriptors() {
    _taken = ::getrlimit(RLIMIT_NOFILE, &_saved) == 0;
    if (!_taken) return;
    rlimit lowered = _saved;
    lowered.rlim_cur = static_cast<rlim_t>(HighestInUse() + 1);
    _taken = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    for (int fd; _taken && (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
      _held.push_back(fd);
  }
  ~UsedUpDescriptors() { GiveBack(); }
  UsedUpDescriptors(const UsedUpDescriptors&) = delete;
  UsedUpDescriptors& operator=(const UsedUpDescriptors&) = delete;

  // `count` of the descriptors taken are free again (for the next opens, of any thread).
  void Free(int count) {
    for (; count > 0 && !_held.empty(); --count) {
      ::close(_held.back());
      _held.pop_back();
    }
  }

  // Not even a descriptor another thread closes meanwhile is free again:
  // every open of any thread fails until they are given back.
  void HoldAgainstCloses() {
    rlimit none = _saved;
    none.rlim_cur = 0;
    _taken = _taken && ::setrlimit(RLIMIT_NOFILE, &none) == 0;
  }

  // False when the limit could not be lowered: nothing was used up.
  bool Taken() const { return _taken; }

  // Gives back `count` of the descriptors taken: as many opens succeed again.
  void Leave(int count) {
    for (; count > 0 && !_held.empty(); --count) {
      ::close(_held.back());
      _held.pop_back();
    }
  }

  void GiveBack() {
    for (int fd : _held)
      ::close(fd);
    _held.clear();
    if (_taken) ::setrlimit(RLIMIT_NOFILE, &_saved);
    _taken = false;
  }

  // The descriptors this process holds now (the one that reads them not
  // counted); -1 when none is left to read them with.
  static int Open() {
    int count = 0;
    return ForEach([&](int) { ++count; }) ? count : -1;
  }

private:
  template <class Each> static bool ForEach(Each each) {
    DIR* folder = ::opendir("/proc/self/fd");
    if (!folder) return false;
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
      bool ok = false;
      const int fd = QByteArray(entry->d_name).toInt(&ok);
      if (ok && fd != own) each(fd);
    }
    ::closedir(folder);
    return true;
  }
  static int HighestInUse() {
    int highest = 2;
    ForEach([&](int fd) { highest = std::max(highest, fd); });
    return highest;
  }

  rlimit _saved{};
  bool _taken = false;
  std::vector<int> _held;
};

// What a call made with only `left` descriptors free raised: its message and
// error number (none when it raised nothing, or nothing could be used up).
struct DescriptorRefusal {
  QString Message;
  int ErrorNumber = 0;
};
template <class Call> DescriptorRefusal WithDescriptorsLeft(int left, Call call) {
  // UBSan looks up a class the first time it checks an object of it, and
  // needs descriptors to do so: the exception is met once before.
  try {
    throw IOException(QStringLiteral("first"), EMFILE);
  } catch (const RuntimeException&) {
  }
  DescriptorRefusal refused;
  UsedUpDescriptors usedUp;
  if (!usedUp.Taken()) return refused;
  usedUp.Leave(left);
  try {
    call();
  } catch (const RuntimeException& e) {
    refused = {e.Message, e.ErrorNumber};
  }
  return refused;
}
