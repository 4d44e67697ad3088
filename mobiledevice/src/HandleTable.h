#pragma once
// Tokens for the library's objects. The program only ever sees these numbers;
// the objects stay inside the library, so a stale or forged token finds nothing
// instead of touching freed memory.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace smd {

template <class T, class Token = std::uint32_t> class HandleTable {
public:
  Token Add(std::shared_ptr<T> object) {
    std::lock_guard<std::mutex> lock(_mutex);
    Token token = _next++;
    if (_next == 0) _next = 1;
    _objects[token] = std::move(object);
    return token;
  }

  std::shared_ptr<T> Find(Token token) const {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _objects.find(token);
    return it == _objects.end() ? nullptr : it->second;
  }

  std::shared_ptr<T> Remove(Token token) {
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _objects.find(token);
    if (it == _objects.end()) return nullptr;
    auto object = std::move(it->second);
    _objects.erase(it);
    return object;
  }

  template <class Pred> Token FindToken(Pred pred) const {
    std::lock_guard<std::mutex> lock(_mutex);
    for (const auto& [token, object] : _objects)
      if (pred(*object)) return token;
    return 0;
  }

private:
  mutable std::mutex _mutex;
  std::map<Token, std::shared_ptr<T>> _objects;
  Token _next = 1;
};

} // namespace smd
