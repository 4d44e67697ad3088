/*
 * Holds struct members as an ordered list of key/value pairs searched linearly; setting a key that
 * exists replaces its value where it stands, so order follows first insertion.
 */
#include "XMLRPCDictionary.h"

namespace XMLRPC {

void Dictionary::Value(const QString& key, const QVariant& value) {
  const qsizetype at = IndexOf(key);
  if (at >= 0)
    _entries[at].second = value;
  else
    _entries.append({key, value});
}

QVariant Dictionary::Value(const QString& key, const QVariant& defaultValue) const {
  const qsizetype at = IndexOf(key);
  return at >= 0 ? _entries.at(at).second : defaultValue;
}

// Keys match exactly and case-sensitively; -1 means the key is absent.
qsizetype Dictionary::IndexOf(const QString& key) const {
  for (qsizetype i = 0; i < _entries.size(); ++i)
    if (_entries.at(i).first == key) return i;
  return -1;
}

} // namespace XMLRPC
