#pragma once
// A value together with the XML-RPC type it is to be sent as. Wrapping a value
// in a pair is the only way to send a nested "i4" or "base64".

#include <QMetaType>
#include <QString>
#include <QVariant>
#include <memory>

namespace XMLRPC {

struct Pair {
  QString Left;   // type name
  QVariant Right; // value
};

using PairRef = std::shared_ptr<Pair>;

inline QVariant MakePair(const QString& typeName, const QVariant& value) {
  return QVariant::fromValue(std::make_shared<Pair>(Pair{typeName, value}));
}

} // namespace XMLRPC

Q_DECLARE_METATYPE(XMLRPC::PairRef)
