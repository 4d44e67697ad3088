#pragma once
// A photo's file that a worker has put in place, kept open until its flush:
// the flush waits for the very file written, never for whatever stands under
// its name by then. It knows its album folder (held, and by name), its name
// there and the photo it holds (the run's sequence number), and closes the
// file when it goes. A copy holds few of them: the workers wait while many
// wait for the disk (ExportWorkerPool).

#include <FolderHandle.h>
#include <QString>
#include <cstdint>

class WrittenFile {
public:
  WrittenFile() = default;
  // Takes over `descriptor`.
  WrittenFile(int descriptor, FolderHandle folder, QString album, QString name, std::uint64_t sequence);
  ~WrittenFile();
  WrittenFile(WrittenFile&& other) noexcept;
  WrittenFile& operator=(WrittenFile&& other) noexcept;
  WrittenFile(const WrittenFile&) = delete;
  WrittenFile& operator=(const WrittenFile&) = delete;

  int Descriptor() const { return _descriptor; }
  const FolderHandle& Folder() const { return _folder; }
  const QString& Album() const { return _album; }
  const QString& Name() const { return _name; }
  std::uint64_t Sequence() const { return _sequence; }
  // Where it stands, for messages.
  QString Path() const { return _folder.ItemOf(_name).NativePath(); }

private:
  int _descriptor = -1;
  FolderHandle _folder;
  QString _album;
  QString _name;
  std::uint64_t _sequence = 0;
};
