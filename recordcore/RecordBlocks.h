#pragma once
// Records of one kind made a block at a time instead of one allocation each:
// every record handed out is a shared pointer into its block, which lives as
// long as any of its records. A library of thousands of photos has thousands
// of image and album-item records, and a heap allocation of its own costs each
// of them a control block, the allocator's header and its rounding.

#include <algorithm>
#include <cstddef>
#include <memory>

template <class T> class RecordBlocks {
public:
  // `room`: how many records the data can hold (see BaseDatabaseElement::Room).
  // Blocks are made only as records are asked for, each as large as all made
  // before it, so neither a count that the data does not bear out nor a room
  // that only a few records take costs more than the records made.
  explicit RecordBlocks(std::size_t room) : _room(room) {}

  std::shared_ptr<T> Next() {
    if (_used == _size) {
      _size = std::clamp<std::size_t>(std::min(_room, _made), 1, kLargestBlock);
      _room -= std::min(_room, _size);
      _block = std::shared_ptr<T[]>(new T[_size]); // make_shared<T[]> wants copyable records
      _used = 0;
    }
    ++_made;
    return std::shared_ptr<T>(_block, &_block[_used++]);
  }

private:
  // Bounds what one record kept alone keeps of its neighbours.
  static constexpr std::size_t kLargestBlock = 256;

  std::shared_ptr<T[]> _block;
  std::size_t _size = 0;
  std::size_t _used = 0;
  std::size_t _made = 0;
  std::size_t _room;
};
