/*
 * Converts the library's records between raw bytes and the packed structs, swapping the byte order
 * of 32-bit words when asked. It also copies records and zero-terminated strings out of native
 * memory through NativeMemoryView. FromBytes and ToBytes touch only the word fields; the
 * byte-array fields pass through unchanged.
 */
#include "ManaStructs.h"

#include "Cooperative.h"
#include "GlobalPointerAndMemoryBlockMethods.h"

#include <cstring>

namespace {

std::uint32_t Swapped(std::uint32_t value, bool swap) {
  return swap ? __builtin_bswap32(value) : value;
}

std::uint32_t WordAt(const QByteArray& bytes, int offset, bool swap) {
  std::uint32_t value = 0;
  // memcpy reads the word whatever its alignment: in the packed layout a word can sit at any
  // offset.
  std::memcpy(&value, bytes.constData() + offset, sizeof value);
  return Swapped(value, swap);
}

void PutWord(QByteArray& bytes, int offset, std::uint32_t value, bool swap) {
  value = Swapped(value, swap);
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

template <std::size_t N>
void CopyField(ByteArrayField<N>& field, const NativeMemoryView& view, int offset, bool yield) {
  for (int i = 0; i < field.Count(); ++i) {
    field.Set(i, view.UInt8Value(offset + i));
    if (yield) platform::Yield();
  }
}

} // namespace

AMDeviceNotificationCallbackInfo AMDeviceNotificationCallbackInfo::FromBytes(const QByteArray& bytes,
                                                                             bool swap) {
  // Exactly 8 bytes are accepted: the handle at offset 0 and the message code at 4, the layout the
  // header's static_asserts fix.
  if (bytes.size() != 8)
    throw OutOfBoundsException(
        QStringLiteral("callback record: expected 8 bytes, found %1").arg(bytes.size()));
  AMDeviceNotificationCallbackInfo info;
  info.deviceHandle = WordAt(bytes, 0, swap);
  info.messageCode = WordAt(bytes, 4, swap);
  return info;
}

AMDevice AMDevice::FromBytes(const QByteArray& bytes, bool swap) {
  if (bytes.size() != kSize)
    throw OutOfBoundsException(
        QStringLiteral("device record: expected %1 bytes, found %2").arg(kSize).arg(bytes.size()));
  AMDevice device;
  std::memcpy(static_cast<void*>(&device), bytes.constData(), kSize);
  // These offsets are the five uint32 fields (word16 to word36) that the static_asserts pin. The
  // raw copy above already placed them, and this pass only reorders their bytes when swap is set.
  for (int offset : {16, 20, 24, 28, 36}) {
    std::uint32_t word = WordAt(bytes, offset, swap);
    std::memcpy(reinterpret_cast<char*>(&device) + offset, &word, sizeof word);
  }
  return device;
}

QByteArray AMDevice::ToBytes(bool swap) const {
  QByteArray bytes(reinterpret_cast<const char*>(this), kSize);
  for (int offset : {16, 20, 24, 28, 36})
    PutWord(bytes, offset, WordAt(bytes, offset, false), swap);
  return bytes;
}

QByteArray ManaStructs::Ptr2String(std::intptr_t address) {
  const NativeMemoryView view = GlobalPointerAndMemoryBlockMethods::PtrToMemoryBlock(address);
  QByteArray text;
  // Stops at the first zero byte or after kMaxNativeString (257) bytes; memory without a zero in
  // that range gives all 257 bytes.
  for (int i = 0; i < kMaxNativeString; ++i) {
    const std::uint8_t byte = view.UInt8Value(i);
    if (byte == 0) break;
    text.append(static_cast<char>(byte));
    platform::Yield();
  }
  return text;
}

AMDevice ManaStructs::Ptr2AMDevice(std::intptr_t address) {
  const NativeMemoryView view = GlobalPointerAndMemoryBlockMethods::PtrToMemoryBlock(address);
  AMDevice device;
  // Offsets follow the packed layout: 0, 16–28, 32, 36, 40, 48 and 97, ending at kSize 105. Only
  // the 49-byte unknown4 yields after each byte.
  CopyField(device.unknown0, view, 0, false);
  device.word16 = view.UInt32Value(16);
  device.word20 = view.UInt32Value(20);
  device.word24 = view.UInt32Value(24);
  device.word28 = view.UInt32Value(28);
  CopyField(device.unknown2, view, 32, false);
  device.word36 = view.UInt32Value(36);
  CopyField(device.unknown3, view, 40, false);
  CopyField(device.unknown4, view, 48, true);
  CopyField(device.unknown5, view, 97, false);
  return device;
}
