#pragma once
// Dispatches key texts to handler functions registered by key. The library's
// token classes derive from it and register their key tables in their
// constructors.

#include "ElfData.h"

#include <QByteArray>
#include <QHash>
#include <cstdint>
#include <functional>

class ElfDataParser {
public:
  // (buffer, key start, key byte count, value position) → result
  using Handler = std::function<std::int32_t(const ElfData&, std::int64_t, std::int64_t, std::int64_t)>;

  virtual ~ElfDataParser() = default;

  // Binds `handler` to the key text; a later binding of the same key replaces it.
  void TokenHandler(const QString& key, Handler handler);
  // Calls the handler bound to the `count` bytes from `start`; nothing for an unknown key.
  void ProcessToken(const ElfData& buffer, std::int64_t start, std::int64_t count, std::int64_t position);

private:
  QHash<QByteArray, Handler> _handlers;
};
