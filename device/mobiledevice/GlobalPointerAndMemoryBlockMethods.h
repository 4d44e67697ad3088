#pragma once
// Memory views of native addresses; both give the same view.

#include "NativeMemoryView.h"

namespace GlobalPointerAndMemoryBlockMethods {
inline NativeMemoryView GetMemoryBlock(std::intptr_t address) {
  return NativeMemoryView(static_cast<std::uintptr_t>(address));
}
inline NativeMemoryView PtrToMemoryBlock(std::intptr_t address) {
  return NativeMemoryView(static_cast<std::uintptr_t>(address));
}
} // namespace GlobalPointerAndMemoryBlockMethods
