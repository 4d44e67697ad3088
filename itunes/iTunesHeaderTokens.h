#pragma once
// The keys of the library file's header and where their values go. Texts are
// taken as written, entity references included.

#include "ElfDataParser.h"

class iTunesClass;

class iTunesHeaderTokens : public ElfDataParser {
public:
  iTunesHeaderTokens();

  iTunesClass* Info = nullptr;

private:
  using Setter = void (*)(iTunesClass&, const ElfData&, std::int64_t);
  void Register(const QString& key, Setter setter);
};
