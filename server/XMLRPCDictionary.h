#pragma once
// The struct of XML-RPC: keys keep the order in which they were first set,
// because the request writes members in that order. Shared by reference, so a
// change made after it was added to a message shows when the message is written.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>
#include <memory>

namespace XMLRPC {

class Dictionary {
public:
  void Value(const QString& key, const QVariant& value);
  QVariant Value(const QString& key, const QVariant& defaultValue = {}) const;
  bool HasKey(const QString& key) const { return IndexOf(key) >= 0; }
  qsizetype Count() const { return _entries.size(); }
  QString Key(qsizetype index) const { return _entries.at(index).first; }
  QVariant ValueAt(qsizetype index) const { return _entries.at(index).second; }

private:
  qsizetype IndexOf(const QString& key) const;
  QList<std::pair<QString, QVariant>> _entries;
};

using DictionaryRef = std::shared_ptr<Dictionary>;

inline DictionaryRef NewDictionary() {
  return std::make_shared<Dictionary>();
}

} // namespace XMLRPC

Q_DECLARE_METATYPE(XMLRPC::DictionaryRef)
