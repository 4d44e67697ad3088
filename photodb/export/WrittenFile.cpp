/*
 * Owns an open file descriptor together with the folder, album, name and sequence it was written
 * under. A move hands the descriptor over and leaves -1 behind, so that only one object ever
 * closes it.
 */
#include "WrittenFile.h"

#include <unistd.h>
#include <utility>

WrittenFile::WrittenFile(int descriptor, FolderHandle folder, QString album, QString name,
                         std::uint64_t sequence)
    : _descriptor(descriptor), _folder(std::move(folder)), _album(std::move(album)), _name(std::move(name)),
      _sequence(sequence) {}

// The data is on the disk or given up by now: a failing close changes nothing.
WrittenFile::~WrittenFile() {
  if (_descriptor >= 0) ::close(_descriptor);
}

WrittenFile::WrittenFile(WrittenFile&& other) noexcept
    : _descriptor(std::exchange(other._descriptor, -1)), _folder(std::move(other._folder)),
      _album(std::move(other._album)), _name(std::move(other._name)), _sequence(other._sequence) {}

WrittenFile& WrittenFile::operator=(WrittenFile&& other) noexcept {
  // Self-move returns early: otherwise the descriptor would be closed and then taken back from
  // itself as a dead number.
  if (this == &other) return *this;
  // The descriptor held until now is closed first, since once it is overwritten nothing would
  // close it.
  if (_descriptor >= 0) ::close(_descriptor);
  _descriptor = std::exchange(other._descriptor, -1);
  _folder = std::move(other._folder);
  _album = std::move(other._album);
  _name = std::move(other._name);
  _sequence = other._sequence;
  return *this;
}
