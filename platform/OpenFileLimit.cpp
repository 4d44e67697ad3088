#include "OpenFileLimit.h"

#include <algorithm>
#include <climits>
#include <pthread.h>
#include <sys/resource.h>

namespace platform {

namespace {

rlimit gStartedWith{};

// Runs in the child of a fork, where only async-signal-safe calls may be made.
void RestoreInChild() {
  ::setrlimit(RLIMIT_NOFILE, &gStartedWith);
}

} // namespace

void RaiseOpenFileLimit() {
  static bool raised = false;
  if (raised || ::getrlimit(RLIMIT_NOFILE, &gStartedWith) != 0) return;
  raised = true;
  if (gStartedWith.rlim_cur >= gStartedWith.rlim_max) return;
  rlimit wanted = gStartedWith;
  wanted.rlim_cur = wanted.rlim_max;
  if (::setrlimit(RLIMIT_NOFILE, &wanted) == 0) ::pthread_atfork(nullptr, nullptr, RestoreInChild);
}

long OpenFilesAllowed() {
  rlimit now{};
  if (::getrlimit(RLIMIT_NOFILE, &now) != 0 || now.rlim_cur == RLIM_INFINITY) return LONG_MAX;
  return static_cast<long>(std::min<rlim_t>(now.rlim_cur, LONG_MAX));
}

} // namespace platform
