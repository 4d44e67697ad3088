/*
 * Builds a zip archive with libzip in a working file named per process and per archive inside a
 * held folder, reaching it through the folder's descriptor path. It then copies the finished bytes
 * into a new private file of the destination folder. AddFile only queues each source with libzip;
 * the files are read when Commit closes the archive. After Commit or a failed close the handle is
 * null, and further AddFile or Commit calls throw. The destructor removes the working file, so an
 * archive never committed leaves nothing.
 */
#include "ZipArchive.h"

#include "Exceptions.h"
#include "NewFile.h"

#include <QFile>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace {

QString ErrorText(int error) {
  return qt_error_string(error);
}

QString WorkingName() {
  // The process id keeps two processes apart in one folder and the atomic counter two archives of
  // one process, e.g. ".archive-4711-0.zip" then ".archive-4711-1.zip".
  static std::atomic<int> counter{0};
  return QStringLiteral(".archive-%1-%2.zip").arg(::getpid()).arg(counter++);
}

// libzip takes a path; the held folder's own path through /proc names that
// very folder, whatever stands under its usual path now.
QByteArray PathThrough(const FolderHandle& folder, const QString& name) {
  // With descriptor 7 and name ".archive-4711-0.zip" this gives
  // "/proc/self/fd/7/.archive-4711-0.zip".
  return "/proc/self/fd/" + QByteArray::number(folder.Descriptor()) + '/' + QFile::encodeName(name);
}

// The bytes of the file `in` into `out`, from the start.
bool CopyAll(int in, NewFile& out) {
  char buffer[1 << 16];
  for (;;) {
    const ssize_t got = ::read(in, buffer, sizeof buffer);
    // A read interrupted by a signal is retried; any other failure leaves errno for the caller to
    // report.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (!out.Write(buffer, got)) return false;
  }
}

} // namespace

ZipArchive::ZipArchive(FolderHandle workFolder)
    : _workFolder(std::move(workFolder)), _workName(WorkingName()) {
  if (!_workFolder) throw IOException(QStringLiteral("ZipArchive: no folder to build the archive in"));
  int error = 0;
  // ZIP_TRUNCATE starts from nothing should a file of that name already be there; `error` receives
  // libzip's code when no handle comes back.
  _archive = zip_open(PathThrough(_workFolder, _workName).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!_archive) {
    zip_error_t why;
    zip_error_init_with_code(&why, error);
    const QString text = QString::fromUtf8(zip_error_strerror(&why));
    zip_error_fini(&why);
    throw IOException(QStringLiteral("ZipArchive: cannot create \"%1\": %2")
                          .arg(_workFolder.ItemOf(_workName).NativePath(), text));
  }
}

ZipArchive::~ZipArchive() {
  Discard();
}

void ZipArchive::Discard() {
  // zip_discard drops the queued entries without writing; the null check lets Discard run again
  // after a close or an earlier discard.
  if (_archive) zip_discard(_archive);
  _archive = nullptr;
  _workFolder.Remove(_workName);
}

void ZipArchive::Fail(const QString& what) const {
  const QString why = _archive ? QString::fromUtf8(zip_strerror(_archive)) : QString();
  throw IOException(QStringLiteral("ZipArchive: %1: %2").arg(what, why));
}

void ZipArchive::AddFile(const QString& entryName, const FolderItem& file, const QDateTime& modified) {
  if (!_archive) throw IOException(QStringLiteral("ZipArchive: the archive is already closed"));
  if (!file) throw NilObjectException(QStringLiteral("ZipArchive.AddFile: no file"));
  const int fd = ::open(QFile::encodeName(file.NativePath()).constData(),
                        O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat facts {};
  const bool regular = fd >= 0 && ::fstat(fd, &facts) == 0 && S_ISREG(facts.st_mode);
  // A failed open reports its own errno; a file that opened but is not regular, or whose fstat
  // failed, reports EINVAL.
  const int error = fd < 0 ? errno : EINVAL;
  FILE* stream = regular ? ::fdopen(fd, "rb") : nullptr;
  if (!stream) {
    // Until fdopen succeeds the descriptor is still ours to close.
    if (fd >= 0) ::close(fd);
    throw IOException(
        QStringLiteral("ZipArchive: cannot read \"%1\": %2").arg(file.NativePath(), ErrorText(error)));
  }
  // The source owns the stream from here on, also when it fails.
  zip_source_t* source = zip_source_filep(_archive, stream, 0, -1);
  if (!source) Fail(QStringLiteral("cannot read \"%1\"").arg(file.NativePath()));
  const zip_int64_t index = zip_file_add(_archive, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    // zip_file_add failed, so the source is still ours and is freed here.
    zip_source_free(source);
    Fail(QStringLiteral("cannot add the entry \"%1\"").arg(entryName));
  }
  const auto entry = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(_archive, entry, ZIP_CM_DEFLATE, 9) != 0)
    Fail(QStringLiteral("cannot compress the entry \"%1\"").arg(entryName));
  if (modified.isValid() &&
      zip_file_set_mtime(_archive, entry, static_cast<time_t>(modified.toSecsSinceEpoch()), 0) != 0)
    Fail(QStringLiteral("cannot date the entry \"%1\"").arg(entryName));
  // Marks the entry as made on DOS with no attributes, so no Unix permission bits of the source go
  // into the archive.
  zip_file_set_external_attributes(_archive, entry, 0, ZIP_OPSYS_DOS, 0);
  ++_entries;
}

// libzip writes no file for an archive without entries; an empty archive is still an archive.
void ZipArchive::WriteEmptyArchive() {
  static const char emptyArchive[22] = {'P', 'K', 5, 6};
  NewFile out(_workFolder, _workName, Access::Private);
  if (!out.Create() || !out.Write(emptyArchive, sizeof emptyArchive) || !out.Commit())
    throw IOException(QStringLiteral("ZipArchive: %1").arg(out.ErrorString()));
}

int ZipArchive::OpenWorkingFile() const {
  const int fd = _workFolder.OpenFile(_workName, O_RDONLY, Access::Private);
  if (fd < 0)
    throw IOException(QStringLiteral("ZipArchive: cannot read \"%1\": %2")
                          .arg(_workFolder.ItemOf(_workName).NativePath(), ErrorText(errno)));
  return fd;
}

void ZipArchive::Commit(const FolderHandle& folder, const QString& name) {
  if (!_archive) throw IOException(QStringLiteral("ZipArchive: the archive is already closed"));
  // With no entries the libzip handle is dropped and the working file is written by hand instead.
  if (_entries == 0) {
    zip_discard(_archive);
    _archive = nullptr;
    WriteEmptyArchive();
  } else if (zip_close(_archive) != 0) {
    const QString why = QString::fromUtf8(zip_strerror(_archive));
    // The close failed: the partial working file goes, and the handle with it.
    Discard();
    throw IOException(QStringLiteral("ZipArchive: cannot write \"%1\": %2")
                          .arg(_workFolder.ItemOf(_workName).NativePath(), why));
  } else {
    _archive = nullptr;
  }
  const int in = OpenWorkingFile();
  NewFile out(folder, name, Access::Private);
  const bool placed = out.Create() && CopyAll(in, out) && out.CommitUnderFreeName();
  // Taken at once, before close can change it, for when the copy failed on read rather than inside
  // NewFile.
  const int readError = errno;
  ::close(in);
  // The working file goes whether or not the copy was placed.
  _workFolder.Remove(_workName);
  if (!placed)
    throw IOException(
        QStringLiteral("ZipArchive: %1").arg(out.Error() ? out.ErrorString() : ErrorText(readError)));
  // out.Name() rather than `name`, since the file may have landed under a free numbered name.
  _destination = folder.ItemOf(out.Name());
}
