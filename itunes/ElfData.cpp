/*
 * Maps the 1-based, clamped positions of the interface onto 0-based QByteArray calls: searches
 * bound their end with Last, cuts go through Range, and a miss or an empty span gives 0 or an
 * empty buffer.
 */
#include "ElfData.h"

#include "NumberConversion.h"

#include <Exceptions.h>
#include <FolderItem.h>
#include <QFile>
#include <algorithm>

ElfData ElfData::FromFile(const FolderItem& file) {
  QFile f(file.NativePath());
  if (!f.open(QIODevice::ReadOnly))
    throw IOException(QStringLiteral("cannot open %1: %2").arg(file.NativePath(), f.errorString()));
  QByteArray bytes = f.readAll();
  // readAll does not raise on failure, so the error state is checked after it; a partly read file
  // raises instead of being returned short.
  if (f.error() != QFileDevice::NoError)
    throw IOException(QStringLiteral("cannot read %1: %2").arg(file.NativePath(), f.errorString()));
  return ElfData(std::move(bytes));
}

char ElfData::ByteAt(std::int64_t position) const {
  if (position < 1 || position > Length()) return 0;
  return _bytes.at(position - 1);
}

// The last usable 1-based position for a search that may end at `finish`.
std::int64_t ElfData::Last(std::int64_t finish) const {
  return std::min(finish, Length());
}

std::int64_t ElfData::InStr(std::int64_t start, std::int64_t finish, const ElfData& needle) const {
  start = std::max<std::int64_t>(start, 1);
  const std::int64_t last = Last(finish);
  if (needle.IsEmpty() || start > last) return 0;
  const qsizetype found = _bytes.indexOf(needle._bytes, start - 1);
  // A match must end by last as well as lie in range: in "abcabc", "bc" from start 3 is found at
  // 0-based 4 and returns 5 when finish is 6, but 0 when finish is 5, since it would end at 6.
  if (found < 0 || found + needle.Length() > last) return 0;
  return found + 1;
}

std::int64_t ElfData::InByte(std::int64_t start, std::int64_t finish, char byte) const {
  start = std::max<std::int64_t>(start, 1);
  const std::int64_t last = Last(finish);
  if (start > last) return 0;
  const qsizetype found = _bytes.indexOf(byte, start - 1);
  if (found < 0 || found + 1 > last) return 0;
  return found + 1;
}

std::int64_t ElfData::OutWhite(std::int64_t start, std::int64_t finish) const {
  const std::int64_t last = Last(finish);
  for (std::int64_t p = std::max<std::int64_t>(start, 1); p <= last; ++p)
    if (!IsWhite(_bytes.at(p - 1))) return p;
  return 0;
}

std::int64_t ElfData::OutRevWhite(std::int64_t start, std::int64_t finish) const {
  const std::int64_t first = std::max<std::int64_t>(start, 1);
  for (std::int64_t p = Last(finish); p >= first; --p)
    if (!IsWhite(_bytes.at(p - 1))) return p;
  return 0;
}

ElfData ElfData::Range(std::int64_t start, std::int64_t finish) const {
  start = std::max<std::int64_t>(start, 1);
  // finish is exclusive, so it may be one past the last byte: Range(2, 4) of "abcdef" is "bc".
  finish = std::min(finish, Length() + 1);
  if (finish <= start) return {};
  return ElfData(_bytes.mid(start - 1, finish - start));
}

// The count is cut to the bytes left from start: on six bytes Mid(5, 10) becomes Range(5, 7),
// "ef".
ElfData ElfData::Mid(std::int64_t start, std::int64_t count) const {
  if (count <= 0) return {};
  // Computed as a difference so that a huge count cannot overflow.
  return Range(start, start + std::min(count, Length() + 1 - std::max<std::int64_t>(start, 1)));
}

QString ElfData::ToString(std::int64_t start, std::int64_t count) const {
  return Mid(start, count).ToString();
}

std::int32_t ElfData::TextInteger(std::int64_t start, std::int64_t end) const {
  // end is inclusive, hence the + 1: on "x42y", TextInteger(2, 3) passes "42".
  return NumberConversion::TextToInt32(Range(start, std::min(end, Length()) + 1).Bytes());
}
