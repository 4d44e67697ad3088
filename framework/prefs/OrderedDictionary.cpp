/*
 * Keeps entries in one list searched from the front by QVariant equality, so each lookup, set or
 * removal is a pass over all entries. New keys go at the end, and removal closes the gap, so the
 * others keep their order.
 */
#include "OrderedDictionary.h"

#include "Exceptions.h"

// Answers -1 when absent; SetValue never appends a key already present, so at most one entry
// matches.
qsizetype OrderedDictionary::IndexOf(const QVariant& key) const {
  for (qsizetype i = 0; i < _entries.size(); ++i)
    if (_entries[i].first == key) return i;
  return -1;
}

QVariant OrderedDictionary::Value(const QVariant& key) const {
  const qsizetype i = IndexOf(key);
  if (i < 0) throw RuntimeException(QStringLiteral("Key not found: %1").arg(key.toString()));
  return _entries[i].second;
}

void OrderedDictionary::SetValue(const QVariant& key, const QVariant& value) {
  const qsizetype i = IndexOf(key);
  if (i >= 0)
    _entries[i].second = value;
  else
    _entries.append({key, value});
}

bool OrderedDictionary::Remove(const QVariant& key) {
  const qsizetype i = IndexOf(key);
  if (i < 0) return false;
  _entries.removeAt(i);
  return true;
}

QVariantList OrderedDictionary::Keys() const {
  QVariantList keys;
  keys.reserve(_entries.size());
  for (const auto& e : _entries) keys << e.first;
  return keys;
}
