// fsync_fault_fs BACKING MOUNTPOINT [--fail TEXT]... [--fail-folder TEXT]...
//                [--keep TEXT]... [--log FILE]
//                [--refuse TEXT]... [--refuse-error E] [--full-error E] [--no-sizes]
//                [--hold-at N] [--hold flush] [--hold-folder PATH]...
//                [--hold OP]... [--hold-path TEXT]...
//                [--release FILE] [--hold-max-ms MS]
//                [--flush-ms MS] [--write-rate BYTES]
//
// A FUSE file system that passes everything through to the folder BACKING,
// but for the flushes: fsync and fdatasync of a file whose path holds one of
// the TEXTs of --fail fail with EIO, as a disk whose write-back failed
// answers, and so does the flush of a folder whose path holds one of those of
// --fail-folder. A file whose path holds one of the TEXTs of --keep cannot be
// removed (EPERM), as in a folder that only takes new files. A name whose
// path holds one of the TEXTs of --refuse is not made (no folder, file, link
// or rename to it): the answer is the error E of --refuse-error (EPERM by
// default; EACCES, EINVAL, EILSEQ, ENAMETOOLONG, EIO, ENOSPC or EEXIST), as a
// disk that does not take such a name answers. With --full-error, a full
// backing disk (ENOSPC) answers E instead (EPERM or EACCES), as some drivers
// of full disks do. With --no-sizes, statfs answers 0 blocks and 0 files, as
// drivers that report no sizes do (the FUSE FAT driver of a FAT32 disk). Every
// flush of a file ("fsync PATH") and of a folder ("fsyncdir PATH") it serves,
// and every file removed ("unlink PATH"), is appended to FILE in the order
// served, paths from the mount's root ("/" itself included).
//
// Holds, as a disk that stops answering: --hold-at N holds every write of the
// Nth file created (from 1), --hold flush every flush of a file, and
// --hold-folder the flushes of the folder PATH (from the mount's root, "/"
// itself included). --hold OP holds every call of the kind OP (mkdir, create,
// open, write, fsync, fsyncdir, rename, link, unlink, rmdir, getattr, statfs);
// with --hold-path, only those whose path (the new name, for rename and link)
// holds one of the TEXTs. A held call answers once FILE of --release exists, or
// the daemon got SIGUSR1 (every hold from then on answers at once), and in
// any case by itself after MS milliseconds (60000 unless told): a test that
// forgets a hold never leaves a process the kernel cannot end. Each held call
// is noted in the log ("held write PATH", "held fsync PATH", "held fsyncdir
// PATH") as it begins to wait.
//
// Slow disks, which answer every call: with --flush-ms every flush of a file
// takes MS milliseconds, and with --write-rate every write takes as long as
// its bytes at BYTES a second; both wait in one queue, one call at a time, as
// a cheap USB stick serves them, while the other calls are answered meanwhile.
//
// It mounts, prints "mounted" on a line of its own, and serves in the
// foreground, one request at a time (several at once where a hold is asked
// for, so that what is not held is served meanwhile), until it is unmounted.
// Tests run it inside a private mount namespace.
#define FUSE_USE_VERSION 31

#include <dirent.h>
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>
#include <fcntl.h>
#include <fuse.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

enum { kMaxFailing = 16 };

static int gBacking = -1;
// Paths whose flushes fail, by kind, and paths that cannot be removed.
struct Texts {
  const char* Text[kMaxFailing];
  int Count;
};
static struct Texts gFailing, gFailingFolders, gKept;
static FILE* gLog = NULL;

// The path relative to BACKING: "." for the root.
static const char* Local(const char* path) {
  while (*path == '/')
    ++path;
  return *path ? path : ".";
}

static int Result(int value) {
  return value < 0 ? -errno : 0;
}

static void Note(const char* what, const char* path) {
  if (!gLog) return;
  fprintf(gLog, "%s %s\n", what, path);
  fflush(gLog);
}

static int Holds(const struct Texts* texts, const char* path) {
  for (int i = 0; i < texts->Count; ++i)
    if (strstr(path, texts->Text[i])) return 1;
  return 0;
}

static int Add(struct Texts* texts, const char* text) {
  if (texts->Count == kMaxFailing) return 0;
  texts->Text[texts->Count++] = text;
  return 1;
}

// Names refused, with what, and what a full disk answers.
static struct Texts gRefused;
static int gRefuseError = EPERM;
static int gFullError = 0; // 0: a full disk answers ENOSPC
static int gNoSizes = 0;   // statfs reports no sizes

// A slow disk's one queue: the flushes and writes it takes its time over wait
// in it one after the other.
static struct {
  long FlushMs;          // 0: a flush answers at once
  long long BytesPerSecond; // 0: a write answers at once
  pthread_mutex_t Queue;
} gSlow = {0, 0, PTHREAD_MUTEX_INITIALIZER};

static void Pause(long long microseconds) {
  struct timespec pause = {(time_t)(microseconds / 1000000), (long)(microseconds % 1000000) * 1000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

static void TakeTime(long long microseconds) {
  if (microseconds <= 0) return;
  pthread_mutex_lock(&gSlow.Queue);
  Pause(microseconds);
  pthread_mutex_unlock(&gSlow.Queue);
}

static void SlowFlush(void) {
  TakeTime(gSlow.FlushMs * 1000);
}

static void SlowWrite(size_t bytes) {
  if (gSlow.BytesPerSecond > 0) TakeTime((long long)bytes * 1000000 / gSlow.BytesPerSecond);
}

// The error named `name` among those a disk may answer; 0 for any other.
static int ErrorNamed(const char* name) {
  static const struct {
    const char* Name;
    int Error;
  } kErrors[] = {{"EPERM", EPERM},   {"EACCES", EACCES},           {"EINVAL", EINVAL},
                 {"EILSEQ", EILSEQ}, {"ENAMETOOLONG", ENAMETOOLONG}, {"EIO", EIO},
                 {"ENOSPC", ENOSPC}, {"EEXIST", EEXIST}};
  for (size_t i = 0; i < sizeof kErrors / sizeof kErrors[0]; ++i)
    if (strcmp(name, kErrors[i].Name) == 0) return kErrors[i].Error;
  return 0;
}

// The answer to making the name `path`: 0 where it may be made.
static int Refused(const char* path) {
  return Holds(&gRefused, path) ? -gRefuseError : 0;
}

// A result as the full disk answers it.
static int AsFull(int result) {
  return gFullError && (result == -ENOSPC || result == -EDQUOT) ? -gFullError : result;
}

// The holds asked for, and what ends them.
enum { kMaxFiles = 65536 };
static struct {
  int Any;          // a hold or a slow disk was asked for: requests are served side by side
  long WriteOf;     // the file whose writes are held (from 1); 0: none
  struct Texts Folders;
  const char* ReleaseFile;
  long MaxMs;
  pthread_mutex_t Lock;
  long Created;               // files created so far
  long Number[kMaxFiles];     // by descriptor on BACKING: the file's number among those created
} gHold = {0, 0, {{0}, 0}, NULL, 60000, PTHREAD_MUTEX_INITIALIZER, 0, {0}};
static volatile sig_atomic_t gReleased = 0;

static void Release_OnSignal(int signal) {
  (void)signal;
  gReleased = 1;
}

static long Now(void) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

static int Released(void) {
  if (gReleased) return 1;
  if (gHold.ReleaseFile && access(gHold.ReleaseFile, F_OK) == 0) gReleased = 1;
  return gReleased;
}

// Waits until released, or MaxMs at most whatever happens.
static void Hold(const char* what, const char* path) {
  if (Released()) return;
  char line[64];
  snprintf(line, sizeof line, "held %s", what);
  Note(line, path);
  const long until = Now() + gHold.MaxMs;
  const struct timespec pause = {0, 20 * 1000 * 1000};
  while (!Released() && Now() < until)
    nanosleep(&pause, NULL);
}

static void NumberCreated(int fd) {
  if (fd < 0 || fd >= kMaxFiles) return;
  pthread_mutex_lock(&gHold.Lock);
  gHold.Number[fd] = ++gHold.Created;
  pthread_mutex_unlock(&gHold.Lock);
}

static void HoldWrite(int fd, const char* path) {
  if (!gHold.WriteOf || fd < 0 || fd >= kMaxFiles) return;
  pthread_mutex_lock(&gHold.Lock);
  const long number = gHold.Number[fd];
  pthread_mutex_unlock(&gHold.Lock);
  if (number == gHold.WriteOf) Hold("write", path);
}

static void ForgetNumber(int fd) {
  if (fd < 0 || fd >= kMaxFiles) return;
  pthread_mutex_lock(&gHold.Lock);
  gHold.Number[fd] = 0;
  pthread_mutex_unlock(&gHold.Lock);
}

// The kinds of call that --hold OP holds.
enum {
  kMkdir = 1 << 0,
  kCreate = 1 << 1,
  kOpen = 1 << 2,
  kWrite = 1 << 3,
  kFsync = 1 << 4,
  kFsyncdir = 1 << 5,
  kRename = 1 << 6,
  kLink = 1 << 7,
  kUnlink = 1 << 8,
  kRmdir = 1 << 9,
  kGetattr = 1 << 10,
  kStatfs = 1 << 11,
};
static const struct {
  const char* Name;
  unsigned Kind;
} kHeldKinds[] = {{"mkdir", kMkdir},   {"create", kCreate},     {"open", kOpen},       {"write", kWrite},
                  {"fsync", kFsync},   {"flush", kFsync},       {"fsyncdir", kFsyncdir}, {"rename", kRename},
                  {"link", kLink},     {"unlink", kUnlink},     {"rmdir", kRmdir},     {"getattr", kGetattr},
                  {"statfs", kStatfs}};
static unsigned gHeldKinds = 0;
static struct Texts gHeldPaths;

static unsigned KindNamed(const char* name) {
  for (size_t i = 0; i < sizeof kHeldKinds / sizeof kHeldKinds[0]; ++i)
    if (strcmp(name, kHeldKinds[i].Name) == 0) return kHeldKinds[i].Kind;
  return 0;
}

// Holds a call of `kind` on `path` where --hold asked for it.
static void HoldCall(unsigned kind, const char* path) {
  if (!(gHeldKinds & kind) || (gHeldPaths.Count > 0 && !Holds(&gHeldPaths, path))) return;
  for (size_t i = 0; i < sizeof kHeldKinds / sizeof kHeldKinds[0]; ++i)
    if (kHeldKinds[i].Kind == kind) {
      Hold(kHeldKinds[i].Name, path);
      return;
    }
}

static void HoldFolderFlush(const char* path) {
  for (int i = 0; i < gHold.Folders.Count; ++i)
    if (strcmp(path, gHold.Folders.Text[i]) == 0) {
      Hold("fsyncdir", path);
      return;
    }
}

// One of the hold options at argv[*i] (its value taken too); 0 for none of them.
static int HoldOption(int argc, char** argv, int* i) {
  if (*i + 1 >= argc) return 0;
  const char* option = argv[*i];
  const char* value = argv[*i + 1];
  char* end = NULL;
  if (strcmp(option, "--hold-at") == 0) {
    gHold.WriteOf = strtol(value, &end, 10);
    if (*end || gHold.WriteOf < 1) return 0;
  } else if (strcmp(option, "--hold") == 0) {
    const unsigned kind = KindNamed(value);
    if (!kind) return 0;
    gHeldKinds |= kind;
  } else if (strcmp(option, "--hold-path") == 0) {
    if (!Add(&gHeldPaths, value)) return 0;
  } else if (strcmp(option, "--hold-folder") == 0) {
    if (!Add(&gHold.Folders, value)) return 0;
  } else if (strcmp(option, "--release") == 0) {
    gHold.ReleaseFile = value;
    return ++*i, 1;
  } else if (strcmp(option, "--flush-ms") == 0) {
    gSlow.FlushMs = strtol(value, &end, 10);
    if (*end || gSlow.FlushMs < 0 || gSlow.FlushMs > 60000) return 0;
  } else if (strcmp(option, "--write-rate") == 0) {
    gSlow.BytesPerSecond = strtoll(value, &end, 10);
    if (*end || gSlow.BytesPerSecond < 1) return 0;
  } else if (strcmp(option, "--hold-max-ms") == 0) {
    gHold.MaxMs = strtol(value, &end, 10);
    if (*end || gHold.MaxMs < 0 || gHold.MaxMs > 60000) return 0;
    return ++*i, 1;
  } else {
    return 0;
  }
  gHold.Any = 1;
  ++*i;
  return 1;
}

// SIGUSR1 releases every hold; the requests are served side by side (as
// they are for a slow disk: what it takes its time over waits in its queue).
static int ServeHolding(struct fuse* fs) {
  struct sigaction release;
  memset(&release, 0, sizeof release);
  release.sa_handler = Release_OnSignal;
  release.sa_flags = SA_RESTART;
  sigemptyset(&release.sa_mask);
  sigaction(SIGUSR1, &release, NULL);
  return fuse_loop_mt(fs, 0);
}

static void* Init(struct fuse_conn_info* connection, struct fuse_config* config) {
  (void)connection;
  config->use_ino = 1;
  config->hard_remove = 1;
  config->entry_timeout = 0;
  config->attr_timeout = 0;
  config->negative_timeout = 0;
  return NULL;
}

static int GetAttr(const char* path, struct stat* facts, struct fuse_file_info* file) {
  HoldCall(kGetattr, path);
  if (file) return Result(fstat((int)file->fh, facts));
  return Result(fstatat(gBacking, Local(path), facts, AT_SYMLINK_NOFOLLOW));
}

static int Access(const char* path, int mode) {
  return Result(faccessat(gBacking, Local(path), mode, AT_SYMLINK_NOFOLLOW));
}

static int ReadLink(const char* path, char* buffer, size_t size) {
  const ssize_t length = readlinkat(gBacking, Local(path), buffer, size - 1);
  if (length < 0) return -errno;
  buffer[length] = '\0';
  return 0;
}

static int MakeFolder(const char* path, mode_t mode) {
  HoldCall(kMkdir, path);
  if (Refused(path)) return Refused(path);
  return AsFull(Result(mkdirat(gBacking, Local(path), mode)));
}

static int Unlink(const char* path) {
  HoldCall(kUnlink, path);
  if (Holds(&gKept, path)) return -EPERM;
  const int result = Result(unlinkat(gBacking, Local(path), 0));
  if (result == 0) Note("unlink", path);
  return result;
}

static int RemoveFolder(const char* path) {
  HoldCall(kRmdir, path);
  return Result(unlinkat(gBacking, Local(path), AT_REMOVEDIR));
}

static int SymLink(const char* target, const char* path) {
  if (Refused(path)) return Refused(path);
  return AsFull(Result(symlinkat(target, gBacking, Local(path))));
}

static int Rename(const char* from, const char* to, unsigned int flags) {
  HoldCall(kRename, to);
  if (Refused(to)) return Refused(to);
  return AsFull(Result(renameat2(gBacking, Local(from), gBacking, Local(to), flags)));
}

static int Link(const char* from, const char* to) {
  HoldCall(kLink, to);
  if (Refused(to)) return Refused(to);
  return AsFull(Result(linkat(gBacking, Local(from), gBacking, Local(to), 0)));
}

static int ChangeMode(const char* path, mode_t mode, struct fuse_file_info* file) {
  if (file) return Result(fchmod((int)file->fh, mode));
  return Result(fchmodat(gBacking, Local(path), mode, 0));
}

static int Truncate(const char* path, off_t size, struct fuse_file_info* file) {
  if (file) return AsFull(Result(ftruncate((int)file->fh, size)));
  const int fd = openat(gBacking, Local(path), O_WRONLY | O_NOFOLLOW);
  if (fd < 0) return -errno;
  const int result = Result(ftruncate(fd, size));
  close(fd);
  return AsFull(result);
}

static int SetTimes(const char* path, const struct timespec times[2], struct fuse_file_info* file) {
  if (file) return Result(futimens((int)file->fh, times));
  return Result(utimensat(gBacking, Local(path), times, AT_SYMLINK_NOFOLLOW));
}

static int Create(const char* path, mode_t mode, struct fuse_file_info* file) {
  HoldCall(kCreate, path);
  if (Refused(path)) return Refused(path);
  const int fd = openat(gBacking, Local(path), file->flags | O_NOFOLLOW, mode);
  if (fd < 0) return AsFull(-errno);
  NumberCreated(fd);
  file->fh = (uint64_t)fd;
  return 0;
}

static int Open(const char* path, struct fuse_file_info* file) {
  HoldCall(kOpen, path);
  const int fd = openat(gBacking, Local(path), file->flags | O_NOFOLLOW);
  if (fd < 0) return -errno;
  file->fh = (uint64_t)fd;
  return 0;
}

static int Read(const char* path, char* buffer, size_t size, off_t offset, struct fuse_file_info* file) {
  (void)path;
  const ssize_t read = pread((int)file->fh, buffer, size, offset);
  return read < 0 ? -errno : (int)read;
}

static int Write(const char* path, const char* buffer, size_t size, off_t offset,
                 struct fuse_file_info* file) {
  HoldWrite((int)file->fh, path);
  HoldCall(kWrite, path);
  SlowWrite(size);
  const ssize_t written = pwrite((int)file->fh, buffer, size, offset);
  return written < 0 ? AsFull(-errno) : (int)written;
}

static int StatFs(const char* path, struct statvfs* facts) {
  HoldCall(kStatfs, path);
  const int result = Result(fstatvfs(gBacking, facts));
  if (result != 0 || !gNoSizes) return result;
  facts->f_blocks = facts->f_bfree = facts->f_bavail = 0;
  facts->f_files = facts->f_ffree = facts->f_favail = 0;
  return 0;
}

static int Release(const char* path, struct fuse_file_info* file) {
  (void)path;
  ForgetNumber((int)file->fh);
  close((int)file->fh);
  return 0;
}

// The data stays where the backing folder has it: only what the file system
// answers is of interest.
static int FlushFile(const char* path, int dataOnly, struct fuse_file_info* file) {
  (void)dataOnly;
  (void)file;
  Note("fsync", path);
  HoldCall(kFsync, path);
  SlowFlush();
  return Holds(&gFailing, path) ? -EIO : 0;
}

static int OpenFolder(const char* path, struct fuse_file_info* file) {
  HoldCall(kOpen, path);
  const int fd = openat(gBacking, Local(path), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
  if (fd < 0) return -errno;
  DIR* folder = fdopendir(fd);
  if (!folder) {
    const int error = errno;
    close(fd);
    return -error;
  }
  file->fh = (uint64_t)(uintptr_t)folder;
  return 0;
}

static int ReadFolder(const char* path, void* buffer, fuse_fill_dir_t fill, off_t offset,
                      struct fuse_file_info* file, enum fuse_readdir_flags flags) {
  (void)path;
  (void)offset;
  (void)flags;
  DIR* folder = (DIR*)(uintptr_t)file->fh;
  rewinddir(folder);
  for (struct dirent* entry; (entry = readdir(folder));) {
    struct stat facts;
    memset(&facts, 0, sizeof facts);
    facts.st_ino = entry->d_ino;
    facts.st_mode = (mode_t)DTTOIF(entry->d_type);
    if (fill(buffer, entry->d_name, &facts, 0, 0)) break;
  }
  return 0;
}

static int ReleaseFolder(const char* path, struct fuse_file_info* file) {
  (void)path;
  closedir((DIR*)(uintptr_t)file->fh);
  return 0;
}

static int FlushFolder(const char* path, int dataOnly, struct fuse_file_info* file) {
  (void)dataOnly;
  (void)file;
  Note("fsyncdir", path);
  HoldFolderFlush(path);
  HoldCall(kFsyncdir, path);
  return Holds(&gFailingFolders, path) ? -EIO : 0;
}

static const struct fuse_operations kOperations = {
    .init = Init,
    .getattr = GetAttr,
    .access = Access,
    .readlink = ReadLink,
    .mkdir = MakeFolder,
    .unlink = Unlink,
    .rmdir = RemoveFolder,
    .symlink = SymLink,
    .rename = Rename,
    .link = Link,
    .chmod = ChangeMode,
    .truncate = Truncate,
    .utimens = SetTimes,
    .create = Create,
    .open = Open,
    .read = Read,
    .write = Write,
    .statfs = StatFs,
    .release = Release,
    .fsync = FlushFile,
    .opendir = OpenFolder,
    .readdir = ReadFolder,
    .releasedir = ReleaseFolder,
    .fsyncdir = FlushFolder,
};

static int Usage(void) {
  fprintf(stderr, "usage: fsync_fault_fs BACKING MOUNTPOINT [--fail TEXT]... [--fail-folder TEXT]... "
                  "[--keep TEXT]... [--log FILE] [--refuse TEXT]... [--refuse-error E] [--full-error E] "
                  "[--no-sizes] [--hold-at N] [--hold OP]... [--hold-path TEXT]... [--hold-folder PATH]... "
                  "[--release FILE] [--hold-max-ms MS] [--flush-ms MS] [--write-rate BYTES]\n");
  return 2;
}

int main(int argc, char** argv) {
  if (argc < 3) return Usage();
  for (int i = 3; i < argc; ++i) {
    const int texts = i + 1 < argc;
    if (texts && strcmp(argv[i], "--fail") == 0) {
      if (!Add(&gFailing, argv[++i])) return Usage();
    } else if (texts && strcmp(argv[i], "--fail-folder") == 0) {
      if (!Add(&gFailingFolders, argv[++i])) return Usage();
    } else if (texts && strcmp(argv[i], "--keep") == 0) {
      if (!Add(&gKept, argv[++i])) return Usage();
    } else if (texts && strcmp(argv[i], "--refuse") == 0) {
      if (!Add(&gRefused, argv[++i])) return Usage();
    } else if (texts && strcmp(argv[i], "--refuse-error") == 0) {
      if (!(gRefuseError = ErrorNamed(argv[++i]))) return Usage();
    } else if (texts && strcmp(argv[i], "--full-error") == 0) {
      if (!(gFullError = ErrorNamed(argv[++i]))) return Usage();
    } else if (strcmp(argv[i], "--no-sizes") == 0) {
      gNoSizes = 1;
    } else if (strcmp(argv[i], "--log") == 0 && i + 1 < argc) {
      gLog = fopen(argv[++i], "a");
      if (!gLog) return perror("fsync_fault_fs: the log"), 1;
    } else if (HoldOption(argc, argv, &i)) {
    } else {
      return Usage();
    }
  }
  gBacking = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (gBacking < 0) return perror("fsync_fault_fs: the backing folder"), 1;
  char* fuseArguments[] = {argv[0], NULL};
  struct fuse_args arguments = FUSE_ARGS_INIT(1, fuseArguments);
  struct fuse* fs = fuse_new(&arguments, &kOperations, sizeof kOperations, NULL);
  if (!fs) return 1;
  if (fuse_mount(fs, argv[2]) != 0) {
    fuse_destroy(fs);
    return 1;
  }
  printf("mounted\n");
  fflush(stdout);
  const int served = gHold.Any ? ServeHolding(fs) : fuse_loop(fs);
  fuse_unmount(fs);
  fuse_destroy(fs);
  return served == 0 ? 0 : 1;
}
