#pragma once
// One XML-RPC call: a method name and its typed parameters, written as a
// "methodCall" document each time it is posted.

#include "XMLRPCDictionary.h"
#include "XMLRPCPair.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <memory>

namespace XMLRPC {

class Message {
public:
  Message() = default;
  explicit Message(const QString& methodName) : MethodName(methodName) {}
  virtual ~Message() = default;

  QString MethodName;

  // Adds `value` with the type GuessType gives it; a value without a type is dropped.
  virtual void AddParam(const QVariant& value);
  virtual void AddParam_Array(const QVariantList& value);
  virtual void AddParam_Boolean(bool value);
  virtual void AddParam_String(const QString& value);
  virtual void AddParam_Date(const QDateTime& value);
  virtual void AddParam_Dictionary(const QVariant& value);
  virtual void AddParam_Double(double value);
  virtual void AddParam_Integer(int value);
  // Sent as "base64", in lines of 76 characters.
  virtual void AddParam_Binary(const QByteArray& bytes);

  // The request document, UTF-8, without indentation.
  virtual QByteArray Serialize() const;

  const QList<PairRef>& Params() const { return _params; }

private:
  void Append(const QString& type, const QVariant& value);
  QList<PairRef> _params;
};

using MessageRef = std::shared_ptr<Message>;

} // namespace XMLRPC
