#pragma once
// A file descriptor closed with its holder.

#include <unistd.h>
#include <utility>

class HeldDescriptor {
public:
  HeldDescriptor() = default;
  explicit HeldDescriptor(int descriptor) : _fd(descriptor) {}
  HeldDescriptor(HeldDescriptor&& other) noexcept : _fd(std::exchange(other._fd, -1)) {}
  HeldDescriptor& operator=(HeldDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      _fd = std::exchange(other._fd, -1);
    }
    return *this;
  }
  ~HeldDescriptor() { Close(); }

  int Get() const { return _fd; }
  bool IsValid() const { return _fd >= 0; }
  // The descriptor, no longer closed by this holder.
  int Release() { return std::exchange(_fd, -1); }

private:
  void Close() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
  }

  int _fd = -1;
};
