#pragma once
// What a reader keeps on the heap, for the tests that bound it by the input.

#include <cstdint>
#include <malloc.h>

// Under AddressSanitizer the heap is its own and mallinfo2 tells nothing of it.
inline bool Sanitized() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

inline std::int64_t HeapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}
