/*
 * Builds the library's strings as single calloc blocks holding a tag, a constant flag, a length
 * byte and the bytes followed by a zero byte. Constant strings are shared through a map keyed by
 * the uncut text and are never freed; ReleaseString frees the others.
 */
#include "StringObject.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>

struct SmdString {
  std::uint32_t magic;
  std::uint32_t constant;
  std::uint8_t length;
  char bytes[1];
};

static_assert(offsetof(SmdString, length) == 8, "length byte at offset 8");
static_assert(offsetof(SmdString, bytes) == 9, "bytes from offset 9");

namespace smd {
namespace {
constexpr std::uint32_t kMagic = 0x534d4453u;

std::mutex gConstantsMutex;
std::map<std::string, SmdString*>& Constants() {
  // The map is never destroyed, so it stays usable during static destruction.
  static auto* constants = new std::map<std::string, SmdString*>;
  return *constants;
}
} // namespace

std::string CutForLengthByte(const std::string& bytes) {
  if (bytes.size() <= 255) return bytes;
  // For example, a 300-byte text whose two-byte character sits at 254 and 255 has a continuation
  // byte at 255, so end steps back to 254 and 254 bytes are kept.
  std::size_t end = 255;
  // Step back over continuation bytes so a character is never split.
  while (end > 0 && (static_cast<unsigned char>(bytes[end]) & 0xC0u) == 0x80u)
    --end;
  return bytes.substr(0, end);
}

SmdString* NewString(const std::string& text, bool constant) {
  if (constant) {
    std::lock_guard<std::mutex> lock(gConstantsMutex);
    auto it = Constants().find(text);
    if (it != Constants().end()) return it->second;
  }
  const std::string bytes = CutForLengthByte(text);
  // calloc zero-fills the block, so the byte after the copied bytes is the terminating zero; the
  // block is 9 header bytes, the bytes and one more.
  auto* string = static_cast<SmdString*>(std::calloc(1, offsetof(SmdString, bytes) + bytes.size() + 1));
  if (!string) return nullptr;
  string->magic = kMagic;
  string->constant = constant ? 1 : 0;
  string->length = static_cast<std::uint8_t>(bytes.size());
  std::memcpy(string->bytes, bytes.data(), bytes.size());
  if (constant) {
    std::lock_guard<std::mutex> lock(gConstantsMutex);
    // The lock is not held while building, so another thread may have added the same text; the
    // copy made here is then freed and the stored one returned.
    auto [it, added] = Constants().emplace(text, string);
    if (!added) {
      std::free(string);
      return it->second;
    }
  }
  return string;
}

bool IsString(const void* object) {
  return object && static_cast<const SmdString*>(object)->magic == kMagic;
}

std::string StringBytes(const SmdString* string) {
  if (!IsString(string)) return {};
  return std::string(string->bytes, string->length);
}

void ReleaseString(const void* object) {
  if (!IsString(object)) return;
  auto* string = const_cast<SmdString*>(static_cast<const SmdString*>(object));
  // Constant strings are shared by every caller of NewString, so they are not freed.
  if (string->constant) return;
  string->magic = 0;
  std::free(string);
}

} // namespace smd
