#pragma once
// A local regular file opened once for reading at any offset, from any thread:
// each read is one positional read of its own, so readers share the open file
// without sharing a position. Nothing is mapped from the file: a file that
// another process shortens meanwhile only reads short, it cannot end the
// program as a lost page of a file mapping would.

#include "FolderItem.h"

#include <QByteArray>
#include <cstdint>
#include <memory>

class ReadOnlyFile {
public:
  // Raises IOException when the file cannot be opened or is no regular file;
  // the open never waits (a named pipe without a writer would wait forever).
  static std::shared_ptr<const ReadOnlyFile> Open(const FolderItem& file);
  // Takes over `descriptor`, a regular file opened for reading as `file`,
  // read no further than its first `size` bytes.
  static std::shared_ptr<const ReadOnlyFile> Adopt(FolderItem file, int descriptor, std::int64_t size);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // The length when it was opened, or the bound it was adopted with.
  std::int64_t Size() const { return _size; }
  const FolderItem& File() const { return _file; }

  // Up to `count` bytes from `offset`: fewer where the file ends, none past it.
  // Raises IOException when the read fails.
  QByteArray Read(std::int64_t offset, std::int64_t count) const;
  // The same into `into`, whose memory is used again when it is large enough.
  void Read(std::int64_t offset, std::int64_t count, QByteArray& into) const;

  // The first bytes of a file, read into memory of their own.
  class Snapshot {
  public:
    ~Snapshot();
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    // The bytes, without a copy: valid while the snapshot lives.
    QByteArray Bytes() const;
    // Gives the memory of the whole pages among the first `count` bytes back
    // to the system, for an owner that reads them no more and lets nobody else
    // read them: a reader that reads a file once from its start needs no more
    // of it in memory than lies ahead. Those bytes read as zeros afterwards.
    void GiveBack(std::int64_t count);

  private:
    friend class ReadOnlyFile;
    explicit Snapshot(std::int64_t size);
    void PreferLargePages();
    char* _data = nullptr;
    std::int64_t _mapped = 0;
    std::int64_t _size = 0;  // less than mapped when the file was shortened meanwhile
    std::int64_t _given = 0; // bytes given back from the start
    bool _largePages = false;
  };
  // Up to `count` bytes from the start, as Read gives them. The holes of a
  // sparse file stay untouched zero pages: they cost no memory, however large
  // the file claims to be.
  std::unique_ptr<Snapshot> TakeSnapshot(std::int64_t count) const;

private:
  ReadOnlyFile(FolderItem file, int descriptor, std::int64_t size);
  // Reads `count` bytes from `offset` into `out`; how many came before the file ended.
  std::int64_t ReadInto(char* out, std::int64_t offset, std::int64_t count) const;

  FolderItem _file;
  int _descriptor = -1;
  std::int64_t _size = 0;
};
