#pragma once
// The tracks of the library file in file order, indexed by track id and by
// persistent id (a later track with the same key takes the key's place).

#include "ElfData.h"
#include "ParseError.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

class iTunesTrack;

class iTunesTrackList {
public:
  iTunesTrackList() = default;

  // Cuts the tracks section into entries and adds each parsed track; stops at
  // the first entry that fails, keeping the tracks before it.
  std::optional<ParseError> Parse(const ElfData& section);
  std::shared_ptr<iTunesTrack> GetTrackById(std::int32_t trackId) const;
  void Add(const std::shared_ptr<iTunesTrack>& track);
  std::shared_ptr<iTunesTrack> GetTrackByPersistentId(const QString& persistentId) const;

  QList<std::shared_ptr<iTunesTrack>> Tracks;

private:
  QHash<std::int32_t, std::shared_ptr<iTunesTrack>> idDictionary;
  QHash<QString, std::shared_ptr<iTunesTrack>> persistentIdDictionary;
};
