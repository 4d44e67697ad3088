#pragma once
// A file that appears under its name only once all of it is on disk: the bytes
// go to a temporary file in the same folder, whose size is checked before it is
// closed and renamed into place; whatever fails leaves no file behind. It is
// not synced: the export flushes a whole folder at once.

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

  // Writes all of `data` into the temporary file and closes it. `keepGoing` is
  // asked between chunks; when it says no the write ends with ECANCELED.
  bool Write(const std::uint8_t* data, std::size_t size, const std::function<bool()>& keepGoing);
  // Renames the written file into place, replacing a file of that name.
  bool Commit();

  // The errno of the failure.
  int Error() const { return _error; }
  QString ErrorString() const;
  QString Path() const;

  // How a failure with `error` counts for the export.
  static PhotoOutcome OutcomeOf(int error);
  // Flushes every file of the file system that holds `folder` to the disk; false
  // with `error` set when it could not.
  static bool SyncFolder(const QString& folder, int& error);

private:
  bool Fail(int error);
  bool WriteAll(int fd, const std::uint8_t* data, std::size_t size, const std::function<bool()>& keepGoing);

  QString _folder;
  QString _name;
  QByteArray _temporary; // native path of the temporary file while it exists
  int _error = 0;
  QString _detail;
  const char* _step = "";
};
