#pragma once
// Lets go of what holds files open on one thread of its own, one after
// another: the last close of a file on a mounted volume waits for the volume,
// and the window's thread must not wait for it, nor start a thread for each
// file. Nobody waits for that thread: a volume that hangs holds up nothing but
// it, and what it has not closed yet when its owner goes it closes all the same.
// Anywhere but on a fiber a file is closed where it is let go of, and so it is
// on a fiber while the system would not start the closer's thread.

#include <cstddef>
#include <memory>

namespace platform {

class FileCloser {
public:
  // Holds at most `capacity` holders waiting for their close (HasRoom).
  explicit FileCloser(std::size_t capacity);
  ~FileCloser();
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

  // Lets go of `holder` (a file, or anything that holds files) on the closer's thread.
  void Close(std::shared_ptr<const void> holder);
  // False while `capacity` holders wait: a caller that waits for room bounds
  // the files left open behind a volume that hangs.
  bool HasRoom() const;
  // True while nothing let go of waits for its close.
  bool Idle() const;

  // The kind of its thread, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kThread = "file closer";

private:
  struct Shared;
  std::shared_ptr<Shared> _shared;
  const std::size_t _capacity;
};

} // namespace platform
