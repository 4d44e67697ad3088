#include "ZipArchive.h"

#include "Exceptions.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <zip.h>

namespace {

// A new empty file of its own beside `destination`, under a hidden random name.
// Made with O_EXCL, it can never be a file that stood there; made with mode
// 0666, it takes the user's umask like any new file, and the zip library keeps
// the permissions of the file it replaces.
QString CreateFileBeside(const QString& destination) {
  const QFileInfo name(destination);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const QString path = name.path() + QStringLiteral("/.") + name.fileName() + u'.' +
                         QString::number(QRandomGenerator::global()->generate64(), 36);
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      ::close(fd);
      return path;
    }
    if (errno != EEXIST)
      throw IOException(QStringLiteral("ZipArchive: cannot create a file in \"%1\": %2")
                            .arg(name.path(), qt_error_string(errno)));
  }
  throw IOException(QStringLiteral("ZipArchive: no free temporary name in \"%1\"").arg(name.path()));
}

} // namespace

ZipArchive::ZipArchive(FolderItem destination) : _destination(std::move(destination)) {
  if (!_destination) throw NilObjectException(QStringLiteral("ZipArchive: no destination file"));
  _temporaryPath = CreateFileBeside(_destination.NativePath());
  int error = 0;
  _archive = zip_open(QFile::encodeName(_temporaryPath).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!_archive) {
    QFile::remove(_temporaryPath);
    zip_error_t why;
    zip_error_init_with_code(&why, error);
    const QString text = QString::fromUtf8(zip_error_strerror(&why));
    zip_error_fini(&why);
    throw IOException(QStringLiteral("ZipArchive: cannot create \"%1\": %2").arg(_temporaryPath, text));
  }
}

ZipArchive::~ZipArchive() {
  Discard();
}

void ZipArchive::Discard() {
  if (!_archive) return;
  zip_discard(_archive);
  _archive = nullptr;
  QFile::remove(_temporaryPath);
}

void ZipArchive::Fail(const QString& what) const {
  const QString why = _archive ? QString::fromUtf8(zip_strerror(_archive)) : QString();
  throw IOException(QStringLiteral("ZipArchive: %1: %2").arg(what, why));
}

void ZipArchive::AddFile(const QString& entryName, const FolderItem& file, const QDateTime& modified) {
  if (!_archive) throw IOException(QStringLiteral("ZipArchive: the archive is already closed"));
  if (!file) throw NilObjectException(QStringLiteral("ZipArchive.AddFile: no file"));
  // Checked now, so that the failure names the file; read again at Commit.
  QFile probe(file.NativePath());
  if (!probe.open(QIODevice::ReadOnly))
    throw IOException(
        QStringLiteral("ZipArchive: cannot read \"%1\": %2").arg(file.NativePath(), probe.errorString()));
  probe.close();
  zip_source_t* source = zip_source_file(_archive, QFile::encodeName(file.NativePath()).constData(), 0, -1);
  if (!source) Fail(QStringLiteral("cannot read \"%1\"").arg(file.NativePath()));
  const zip_int64_t index = zip_file_add(_archive, entryName.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
  if (index < 0) {
    zip_source_free(source);
    Fail(QStringLiteral("cannot add the entry \"%1\"").arg(entryName));
  }
  const auto entry = static_cast<zip_uint64_t>(index);
  if (zip_set_file_compression(_archive, entry, ZIP_CM_DEFLATE, 9) != 0)
    Fail(QStringLiteral("cannot compress the entry \"%1\"").arg(entryName));
  if (modified.isValid() &&
      zip_file_set_mtime(_archive, entry, static_cast<time_t>(modified.toSecsSinceEpoch()), 0) != 0)
    Fail(QStringLiteral("cannot date the entry \"%1\"").arg(entryName));
  zip_file_set_external_attributes(_archive, entry, 0, ZIP_OPSYS_DOS, 0);
  ++_entries;
}

void ZipArchive::Commit() {
  if (!_archive) throw IOException(QStringLiteral("ZipArchive: the archive is already closed"));
  // libzip writes no file for an archive without entries; an empty archive is still an archive.
  if (_entries == 0) {
    static const char emptyArchive[22] = {'P', 'K', 5, 6};
    zip_discard(_archive);
    _archive = nullptr;
    QFile out(_temporaryPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        out.write(emptyArchive, sizeof emptyArchive) != static_cast<qint64>(sizeof emptyArchive) ||
        !out.flush()) {
      out.remove();
      throw IOException(QStringLiteral("ZipArchive: cannot write \"%1\"").arg(_temporaryPath));
    }
    out.close();
  } else if (zip_close(_archive) != 0) {
    const QString why = QString::fromUtf8(zip_strerror(_archive));
    Discard();
    throw IOException(QStringLiteral("ZipArchive: cannot write \"%1\": %2").arg(_temporaryPath, why));
  } else {
    _archive = nullptr;
  }
  const FolderItem taken = MoveToFreeName(FolderItem(_temporaryPath), _destination);
  if (!taken) {
    QFile::remove(_temporaryPath);
    throw IOException(QStringLiteral("ZipArchive: cannot rename \"%1\" to \"%2\" or a free name beside it")
                          .arg(_temporaryPath, _destination.NativePath()));
  }
  _destination = taken;
}
