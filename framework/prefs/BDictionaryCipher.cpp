/*
 * Enciphers and deciphers whole byte blocks with nettle's Blowfish in CBC mode, adding and
 * checking PKCS#7 padding. Both directions build the key schedule through Schedule and start from
 * a fresh zero IV. A block therefore deciphers only with the key it was enciphered with.
 */
#include "BDictionary.h"

#include <nettle/blowfish.h>
#include <nettle/cbc.h>

#include <algorithm>

namespace BDictionary {
namespace {

// The key schedule cycles the key over 18 32-bit words, so it reads at most 72 bytes.
constexpr qsizetype KeyScheduleBytes = 72;

blowfish_ctx Schedule(const QByteArray& key) {
  if (key.size() < BLOWFISH_MIN_KEY_SIZE)
    throw RuntimeException(
        QStringLiteral("Cipher key: expected at least %1 bytes, found %2").arg(BLOWFISH_MIN_KEY_SIZE).arg(key.size()));
  blowfish_ctx ctx;
  // A weak key (0 answered) still enciphers correctly; it is only less strong.
  blowfish_set_key(&ctx, static_cast<size_t>(std::min(key.size(), KeyScheduleBytes)),
                   reinterpret_cast<const std::uint8_t*>(key.constData()));
  return ctx;
}

// Adapts nettle's blowfish functions to the untyped context signature that cbc_encrypt and
// cbc_decrypt take.
void EncryptBlocks(const void* ctx, size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  blowfish_encrypt(static_cast<const blowfish_ctx*>(ctx), length, dst, src);
}

void DecryptBlocks(const void* ctx, size_t length, std::uint8_t* dst, const std::uint8_t* src) {
  blowfish_decrypt(static_cast<const blowfish_ctx*>(ctx), length, dst, src);
}

std::uint8_t* Bytes(QByteArray& b) { return reinterpret_cast<std::uint8_t*>(b.data()); }

} // namespace

QByteArray Encrypt(const QByteArray& block, const QByteArray& key) {
  blowfish_ctx ctx = Schedule(key);
  // The pad is always 1 to 8 bytes, each holding the count. A 13-byte block gets three bytes of 3;
  // a 16-byte block gets a whole extra block of eight 8s. The last byte therefore always tells how
  // much to drop.
  const qsizetype pad = BLOWFISH_BLOCK_SIZE - block.size() % BLOWFISH_BLOCK_SIZE;
  QByteArray plain = block + QByteArray(pad, static_cast<char>(pad));
  QByteArray out(plain.size(), Qt::Uninitialized);
  // cbc_encrypt advances the IV in place, so it is set up anew for each call.
  std::uint8_t iv[BLOWFISH_BLOCK_SIZE] = {};
  cbc_encrypt(&ctx, EncryptBlocks, BLOWFISH_BLOCK_SIZE, iv,
              static_cast<size_t>(plain.size()), Bytes(out), Bytes(plain));
  return out;
}

QByteArray Decrypt(const QByteArray& block, const QByteArray& key) {
  if (block.isEmpty() || block.size() % BLOWFISH_BLOCK_SIZE != 0)
    throw RecordFormatException(QStringLiteral("Enciphered body: expected a positive multiple of %1 bytes, found %2")
                                    .arg(BLOWFISH_BLOCK_SIZE)
                                    .arg(block.size()));
  blowfish_ctx ctx = Schedule(key);
  // The block is copied because Bytes needs a writable array and the argument is const.
  QByteArray in = block;
  QByteArray out(block.size(), Qt::Uninitialized);
  std::uint8_t iv[BLOWFISH_BLOCK_SIZE] = {};
  cbc_decrypt(&ctx, DecryptBlocks, BLOWFISH_BLOCK_SIZE, iv,
              static_cast<size_t>(in.size()), Bytes(out), Bytes(in));
  const int pad = static_cast<unsigned char>(out.back());
  // Every one of the last pad bytes must equal pad, as Encrypt wrote them; with pad 3, the last
  // three bytes must all be 3.
  bool padded = pad >= 1 && pad <= BLOWFISH_BLOCK_SIZE;
  for (int i = 1; padded && i <= pad; ++i) padded = static_cast<unsigned char>(out[out.size() - i]) == pad;
  if (!padded)
    throw RecordFormatException(QStringLiteral("Enciphered body at offset %1: padding byte %2 is not valid")
                                    .arg(out.size() - 1)
                                    .arg(pad));
  out.chop(pad);
  return out;
}

} // namespace BDictionary
