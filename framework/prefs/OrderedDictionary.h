#pragma once
// A dictionary of variant keys and values that lists its entries in the order
// they were first added. The prefs file stores entries in that order, so a
// save followed by a load must give the same order back.

#include <QList>
#include <QVariant>
#include <utility>

class OrderedDictionary {
public:
  using Entry = std::pair<QVariant, QVariant>;

  qsizetype Count() const { return _entries.size(); }
  bool IsEmpty() const { return _entries.isEmpty(); }
  bool HasKey(const QVariant& key) const { return IndexOf(key) >= 0; }

  // Raises RuntimeException naming the key when it is absent.
  QVariant Value(const QVariant& key) const;
  // Replaces the value of a present key in place (its position stays).
  void SetValue(const QVariant& key, const QVariant& value);
  bool Remove(const QVariant& key);
  void Clear() { _entries.clear(); }

  const QList<Entry>& Entries() const { return _entries; }
  QVariantList Keys() const;

  bool operator==(const OrderedDictionary& other) const { return _entries == other._entries; }

private:
  qsizetype IndexOf(const QVariant& key) const;
  QList<Entry> _entries;
};
