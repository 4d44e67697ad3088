#pragma once
// Records of one kind made a block at a time instead of one allocation each:
// every record handed out is a shared pointer into its block, which lives as
// long as any of its records. A library of thousands of photos has thousands
// of image and album-item records, and a heap allocation of its own costs each
// of them a control block, the allocator's header and its rounding.

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>

template <class T> class RecordBlocks {
public:
  // `room`: how many records the data can hold (see BaseDatabaseElement::Room).
  // Blocks are made only as records are asked for, each as large as all made
  // before it, so neither a count that the data does not bear out nor a room
  // that only a few records take costs more than the records made. Every
  // block keeps `keep` alive as long as any of its records: what they point into.
  explicit RecordBlocks(std::size_t room, std::shared_ptr<const void> keep = {})
      : _room(room), _keep(std::move(keep)) {}

  // A new record, made with `arguments`.
  template <class... Arguments> std::shared_ptr<T> Next(Arguments&&... arguments) {
    if (!_block || _block->Made == _block->Capacity) {
      const std::size_t size = std::clamp<std::size_t>(std::min(_room, _made), 1, kLargestBlock);
      _room -= std::min(_room, size);
      _block = std::make_shared<Block>(size, _keep);
    }
    T* record = new (_block->Records + _block->Made) T(std::forward<Arguments>(arguments)...);
    ++_block->Made;
    ++_made;
    return std::shared_ptr<T>(_block, record);
  }

private:
  // Bounds what one record kept alone keeps of its neighbours.
  static constexpr std::size_t kLargestBlock = 256;

  // Room for `Capacity` records, of which the first `Made` are made.
  struct Block {
    Block(std::size_t capacity, std::shared_ptr<const void> keep)
        : Records(static_cast<T*>(::operator new(capacity * sizeof(T), std::align_val_t(alignof(T))))),
          Capacity(capacity), Keep(std::move(keep)) {}
    ~Block() {
      for (std::size_t i = Made; i-- > 0;)
        Records[i].~T();
      ::operator delete(Records, std::align_val_t(alignof(T)));
    }
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;

    T* Records;
    std::size_t Capacity;
    std::size_t Made = 0;
    std::shared_ptr<const void> Keep;
  };

  std::shared_ptr<Block> _block;
  std::size_t _made = 0;
  std::size_t _room;
  std::shared_ptr<const void> _keep;
};
