#pragma once
// Internal: which sanitizer this code is built with, for the annotations that
// tell it what it cannot see by itself (fiber switches, Qt's hand-over between
// threads). GCC and clang name them differently.

#if defined(__SANITIZE_ADDRESS__)
#define SNAPWICK_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SNAPWICK_ASAN 1
#endif
#endif

#if defined(__SANITIZE_THREAD__)
#define SNAPWICK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SNAPWICK_TSAN 1
#endif
#endif
