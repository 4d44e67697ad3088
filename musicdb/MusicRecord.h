#pragma once
// What the records of the music database share beyond the record core.

#include <BaseDatabaseElement.h>
#include <IDatabaseElement.h>
#include <Saturate.h>

class MusicRecord : public BaseDatabaseElement {
public:
  // No record of the music database is ever written back.
  virtual void Write(BinaryStream&) {}

protected:
  // The header size plus the sizes of every child of `lists`, saturated.
  template <class... Lists> std::int32_t HeaderSizePlus(const Lists&... lists) const;
};

template <class... Lists> std::int32_t MusicRecord::HeaderSizePlus(const Lists&... lists) const {
  std::int64_t size = _headerSize;
  const auto add = [&size](const auto& list) {
    for (const auto& child : list)
      size += child->GetSectionSize();
  };
  static_assert(IDatabaseElement<MusicRecord>);
  (add(lists), ...);
  return platform::SaturatingCast<std::int32_t>(size);
}
