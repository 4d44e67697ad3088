/*
 * Builds the methodCall document for a Message. The typed adders store each parameter as a shared
 * type/value pair in call order, and AddParam chooses among them by GuessType. Serialize rebuilds
 * a pugixml document from those pairs on each call, encodes every pair through Encode and writes
 * the result as raw UTF-8 bytes.
 */
#include "XMLRPCMessage.h"

#include "Cooperative.h"
#include "Exceptions.h"
#include "XMLRPC.h"

namespace XMLRPC {
namespace {

// Collects the bytes pugixml writes so that Serialize can return them without a temporary file or
// stream.
struct StringWriter : pugi::xml_writer {
  QByteArray Bytes;
  void write(const void* data, size_t size) override {
    Bytes.append(static_cast<const char*>(data), qsizetype(size));
  }
};

// Splits the encoded text into lines of 76 characters joined by newlines. Example: 100 bytes
// encode to 136 characters, giving a line of 76 and a line of 60.
QString Base64Lines(const QByteArray& bytes) {
  const QByteArray encoded = bytes.toBase64();
  QByteArray lines;
  for (qsizetype at = 0; at < encoded.size(); at += 76) {
    if (at > 0) lines.append('\n');
    lines.append(encoded.mid(at, 76));
  }
  return QString::fromLatin1(lines);
}

} // namespace

void Message::Append(const QString& type, const QVariant& value) {
  _params.append(std::make_shared<Pair>(Pair{type, value}));
}

// A value GuessType cannot type is not appended. The guess never yields "base64", so binary data
// needs AddParam_Binary. Any array kind other than QVariantList throws here instead of at
// serialization.
void Message::AddParam(const QVariant& value) {
  const QString type = GuessType(value);
  if (type == QLatin1String("array")) {
    if (value.typeId() != QMetaType::QVariantList)
      throw IllegalCastException(QStringLiteral("AddParam: expected an array of values, found %1")
                                     .arg(QString::fromLatin1(value.typeName())));
    AddParam_Array(value.toList());
  } else if (type == QLatin1String("boolean"))
    AddParam_Boolean(value.toBool());
  else if (type == QLatin1String("dateTime.iso8601"))
    AddParam_Date(value.toDateTime());
  else if (type == QLatin1String("double"))
    AddParam_Double(value.toDouble());
  else if (type == QLatin1String("int"))
    AddParam_Integer(value.toInt());
  else if (type == QLatin1String("struct"))
    AddParam_Dictionary(value);
  else if (type == QLatin1String("string"))
    AddParam_String(value.typeId() == QMetaType::QByteArray ? QString::fromUtf8(value.toByteArray())
                                                            : value.toString());
}

void Message::AddParam_Array(const QVariantList& value) {
  Append(QStringLiteral("array"), value);
}
void Message::AddParam_Boolean(bool value) {
  Append(QStringLiteral("boolean"), value);
}
void Message::AddParam_String(const QString& value) {
  Append(QStringLiteral("string"), value);
}
void Message::AddParam_Date(const QDateTime& value) {
  Append(QStringLiteral("dateTime.iso8601"), value);
}
void Message::AddParam_Dictionary(const QVariant& value) {
  Append(QStringLiteral("struct"), value);
}
void Message::AddParam_Double(double value) {
  Append(QStringLiteral("double"), value);
}
void Message::AddParam_Integer(int value) {
  Append(QStringLiteral("int"), value);
}
// The bytes are encoded when added, so the stored value is text that FillElement writes unchanged.
void Message::AddParam_Binary(const QByteArray& bytes) {
  Append(QStringLiteral("base64"), Base64Lines(bytes));
}

// Exceptions from Encode, such as excess nesting or a wrongly typed value, propagate out of
// Serialize. A pair whose type is not a writable name leaves its value element empty.
QByteArray Message::Serialize() const {
  pugi::xml_document doc;
  pugi::xml_node call = doc.append_child("methodCall");
  call.append_child("methodName")
      .append_child(pugi::node_pcdata)
      .set_value(CleanXmlText(MethodName).toUtf8().constData());
  pugi::xml_node params = call.append_child("params");
  for (const PairRef& pair : _params) {
    Encode(*pair, params.append_child("param").append_child("value"));
    platform::Yield();
  }
  StringWriter writer;
  doc.save(writer, "", pugi::format_raw, pugi::encoding_utf8);
  return writer.Bytes;
}

} // namespace XMLRPC
