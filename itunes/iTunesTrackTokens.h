#pragma once
// The keys of a track entry and where their values go. Text values have their
// entity references decoded.

#include "ElfDataParser.h"

#include <QString>

class iTunesTrack;

class iTunesTrackTokens : public ElfDataParser {
public:
  iTunesTrackTokens();

  iTunesTrack* Info = nullptr;

  static QString GrabString(const ElfData& buffer, std::int64_t position);

private:
  using Setter = void (*)(iTunesTrack&, const ElfData&, std::int64_t);
  void Register(const QString& key, Setter setter);
};
