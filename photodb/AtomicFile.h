#pragma once
// A file that appears under its name only once all of it is on disk: the bytes
// go to a file without a name in the same folder (where the file system has
// them; else to a hidden temporary file), whose size is checked before it is
// linked or renamed into place; whatever fails leaves no file behind. Its
// write-back to the disk is started once it is written, and the export waits
// for it later, file by file (FlushToDisk), so that a file's flush finds its
// bytes on their way already and never waits for anybody else's writes.

#include "ExportJob.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>

class AtomicFile {
public:
  AtomicFile(QString folder, QString name);
  ~AtomicFile();
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Writes all of `data` into the temporary file. `keepGoing` is asked between
  // chunks; when it says no the write ends with ECANCELED.
  bool Write(const std::uint8_t* data, std::size_t size, const std::function<bool()>& keepGoing);
  // Puts the written file into place, replacing a file of that name; its
  // closing is part of it, and a file whose close fails is not left there.
  bool Commit();

  // The errno of the failure.
  int Error() const { return _error; }
  QString ErrorString() const;
  QString Path() const;

  // How a failure with `error` counts for the export.
  static PhotoOutcome OutcomeOf(int error);
  // Waits until the file or folder at `path` is on the disk: a file's data,
  // a folder's entries; nothing else of its file system. False with `error`
  // set when it could not, and for anything else standing under the name (it
  // was replaced meanwhile), which is left alone.
  static bool FlushToDisk(const QString& path, int& error);

private:
  bool Fail(int error);
  bool CloseFile();
  bool LinkUnnamed(const QByteArray& target);
  bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, const std::function<bool()>& keepGoing);
  bool StartWriteBack();

  QString _folder;
  QString _name;
  int _fd = -1;
  QByteArray _temporary; // native path of the named temporary file while it exists
  int _error = 0;
  QString _detail;
  const char* _step = "";
};
