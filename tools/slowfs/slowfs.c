// A read-only FUSE view of a folder that waits before every operation the
// kernel hands it, as a slow device does (a volume behind a slow bus, a file
// system driver in user space under load). Benchmarks and tests mount a device
// tree through it.
//
//   slowfs [-f] -o source=FOLDER[,delay_ms=N][,log=FILE][,hold=FILE[,hold_at=PATH]][,interruptible][,hold_max_ms=N] MOUNTPOINT
//
// delay_ms: how long each open, stat, read, directory listing, flush and close
//           waits before it is done (default 0).
// log:      each operation appends "<op> <thread id> <path>" to FILE as it
//           begins: the thread of the calling process that asked for it.
// hold:     while FILE exists, every operation waits until it is removed; the
//           log tells "held <op> <thread id> <path>" once per held operation.
// hold_at:  the first operation on PATH (a path of the view, as the log names
//           it: "/Photos/Thumbs/F1.ithmb") makes FILE itself, so that it and
//           every later operation wait: a run held at a chosen file, however
//           fast it got there.
// interruptible: a held operation whose caller is interrupted (a signal, its
//           process ending) ends with EINTR, as a driver's wait ends for a
//           killed task; without it the caller waits until FILE goes, as it
//           does on a device whose driver waits for an answer whatever comes.
//           The flush and close of a file are then never held: a process that
//           ends has its files closed by the kernel, where no interrupt reaches
//           the wait, and a read-only file's close asks nothing of a device.
// hold_max_ms: a hold older than this (default 60000) is ended by the driver
//           itself, which removes FILE: a test that fails before it lets go
//           must not leave a process the kernel cannot kill, and ctest waiting
//           on it for ever.
//
// Test-only; never part of the program.

#define FUSE_USE_VERSION 31
#define _GNU_SOURCE

#include <dirent.h>
#include <signal.h>
#include <errno.h>
#include <fcntl.h>
#include <fuse.h>
#include <stdatomic.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <time.h>
#include <unistd.h>

struct options {
  const char* source;
  const char* log;
  const char* hold;
  const char* hold_at;
  int delay_ms;
  int interruptible;
  int hold_max_ms;
};

static struct options options;
static int log_fd = -1;

#define OPTION(t, p)                                                                                         \
  { t, offsetof(struct options, p), 1 }
static const struct fuse_opt option_spec[] = {
    OPTION("source=%s", source),   OPTION("log=%s", log),           OPTION("hold=%s", hold),
    OPTION("hold_at=%s", hold_at), OPTION("delay_ms=%d", delay_ms), OPTION("interruptible", interruptible),
    OPTION("hold_max_ms=%d", hold_max_ms),
    FUSE_OPT_END,
};

static void sleep_ms(int ms) {
  struct timespec pause = {ms / 1000, (long)(ms % 1000) * 1000000L};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

static struct timespec now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

static long ms_since(const struct timespec* start) {
  const struct timespec t = now();
  return (t.tv_sec - start->tv_sec) * 1000L + (t.tv_nsec - start->tv_nsec) / 1000000L;
}

static void note(const char* what, const char* op, const char* path) {
  if (log_fd < 0) return;
  char line[4352];
  const int length = snprintf(line, sizeof line, "%s%s%s %d %s\n", what, *what ? " " : "", op,
                              (int)fuse_get_context()->pid, path ? path : "");
  if (length > 0) {
    // One write per line to a file opened for appending: lines of threads never mix.
    const ssize_t written =
        write(log_fd, line, (size_t)length < sizeof line ? (size_t)length : sizeof line - 1);
    (void)written;
  }
}

// Makes the hold file at the first operation on options.hold_at.
static void arm_hold(const char* path) {
  static atomic_flag armed = ATOMIC_FLAG_INIT;
  if (!options.hold || !options.hold_at || !path || strcmp(path, options.hold_at) != 0) return;
  if (atomic_flag_test_and_set(&armed)) return;
  const int fd = open(options.hold, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd >= 0) close(fd);
}

// The flush and the close of a file.
static int closes(const char* op) {
  return strcmp(op, "flush") == 0 || strcmp(op, "close") == 0;
}

// What every operation goes through before it is done; false when it was
// interrupted while held.
static int arrive(const char* op, const char* path) {
  note("", op, path);
  arm_hold(path);
  if (options.hold && access(options.hold, F_OK) == 0 && !(options.interruptible && closes(op))) {
    note("held", op, path);
    const struct timespec held_since = now();
    while (access(options.hold, F_OK) == 0) {
      if (ms_since(&held_since) > options.hold_max_ms) {
        note("hold ended by its cap", op, path);
        unlink(options.hold);
        break;
      }
      if (options.interruptible && fuse_interrupted()) {
        note("interrupted", op, path);
        return 0;
      }
      sleep_ms(1);
    }
  }
  if (options.delay_ms > 0) sleep_ms(options.delay_ms);
  return 1;
}

// The source path of `path`; false when it does not fit.
static int source_path(const char* path, char* out, size_t size) {
  const int length = snprintf(out, size, "%s%s", options.source, path);
  return length > 0 && (size_t)length < size;
}

#define SOURCE(op, path)                                                                                     \
  char real[4096];                                                                                           \
  if (!arrive(op, path)) return -EINTR;                                                                      \
  if (!source_path(path, real, sizeof real)) return -ENAMETOOLONG

static int slow_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  (void)fi;
  SOURCE("stat", path);
  return lstat(real, st) == 0 ? 0 : -errno;
}

static int slow_access(const char* path, int mask) {
  SOURCE("access", path);
  if (mask & W_OK) return -EROFS;
  return access(real, mask) == 0 ? 0 : -errno;
}

static int slow_readlink(const char* path, char* buffer, size_t size) {
  SOURCE("readlink", path);
  if (size == 0) return -EINVAL;
  const ssize_t length = readlink(real, buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

static int slow_readdir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                        struct fuse_file_info* fi, enum fuse_readdir_flags flags) {
  (void)offset, (void)fi, (void)flags;
  SOURCE("list", path);
  DIR* folder = opendir(real);
  if (!folder) return -errno;
  for (struct dirent* entry; (entry = readdir(folder)) != NULL;) {
    struct stat st;
    memset(&st, 0, sizeof st);
    st.st_ino = entry->d_ino;
    st.st_mode = (mode_t)DTTOIF(entry->d_type);
    if (fill(buffer, entry->d_name, &st, 0, 0)) break;
  }
  closedir(folder);
  return 0;
}

static int slow_open(const char* path, struct fuse_file_info* fi) {
  SOURCE("open", path);
  if ((fi->flags & O_ACCMODE) != O_RDONLY) return -EROFS;
  const int fd = open(real, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -errno;
  fi->fh = (uint64_t)fd;
  return 0;
}

static int slow_read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* fi) {
  if (!arrive("read", path)) return -EINTR;
  const ssize_t read = pread((int)fi->fh, buffer, size, offset);
  return read < 0 ? -errno : (int)read;
}

static int slow_flush(const char* path, struct fuse_file_info* fi) {
  (void)fi;
  return arrive("flush", path) ? 0 : -EINTR;
}

static int slow_release(const char* path, struct fuse_file_info* fi) {
  // Closed whatever came: the kernel has let go of the file already.
  arrive("close", path);
  close((int)fi->fh);
  return 0;
}

static int slow_statfs(const char* path, struct statvfs* st) {
  SOURCE("statfs", path);
  return statvfs(real, st) == 0 ? 0 : -errno;
}

static void* slow_init(struct fuse_conn_info* connection, struct fuse_config* config) {
  (void)connection;
  // Paths, not inode numbers, reach the operations; the source's numbers are shown.
  config->use_ino = 1;
  // The kernel's interrupts reach a held operation as a signal to its thread.
  config->intr = options.interruptible;
  return NULL;
}

static const struct fuse_operations operations = {
    .init = slow_init,
    .getattr = slow_getattr,
    .access = slow_access,
    .readlink = slow_readlink,
    .readdir = slow_readdir,
    .open = slow_open,
    .read = slow_read,
    .flush = slow_flush,
    .release = slow_release,
    .statfs = slow_statfs,
};

// The signal that tells a held operation of its interrupt only wakes it.
static void on_interrupt(int signal) {
  (void)signal;
}

int main(int argc, char** argv) {
  struct fuse_args args = FUSE_ARGS_INIT(argc, argv);
  options.hold_max_ms = 60000;
  if (fuse_opt_parse(&args, &options, option_spec, NULL) != 0) return 1;
  if (options.interruptible) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = on_interrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, NULL);
  }
  if (!options.source) {
    fprintf(stderr, "usage: slowfs [-f] -o source=FOLDER[,delay_ms=N][,log=FILE][,hold=FILE[,hold_at=PATH]"
                    "[,interruptible][,hold_max_ms=N]] MOUNTPOINT\n");
    return 1;
  }
  // Relative paths would move with the daemon's working folder.
  char* given = (char*)options.source;
  char* source = realpath(given, NULL);
  if (!source) {
    perror(given);
    return 1;
  }
  options.source = source;
  if (options.log) {
    log_fd = open(options.log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (log_fd < 0) {
      perror(options.log);
      return 1;
    }
  }
  fuse_opt_add_arg(&args, "-oro");
  // Every held operation keeps a thread of the daemon: the interrupt of one
  // must still find a thread free to read it.
  if (options.interruptible) fuse_opt_add_arg(&args, "-omax_threads=1000");
  const int status = fuse_main(args.argc, args.argv, &operations, NULL);
  fuse_opt_free_args(&args);
  free(source);
  free(given);
  return status;
}
