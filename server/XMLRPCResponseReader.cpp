/*
 * Turns an HTTP reply body into the value of its first parameter, or into a call to the issue
 * callback with an error number and text. The body is parsed with pugixml and its root must be
 * methodResponse. The root's first child is decoded through Decode when it is params, and
 * otherwise read by position as a fault struct. RuntimeException raised during those positional
 * reads is caught and reported as error 500.
 */
#include "XMLRPCResponseReader.h"

#include "Exceptions.h"
#include "XMLRPC.h"

#include <QRegularExpression>
#include <limits>

namespace XMLRPC {
namespace {

pugi::xml_node Require(pugi::xml_node node, const char* what) {
  if (!node) throw NilObjectException(QString::fromLatin1(what));
  return node;
}

QString NameOf(pugi::xml_node node) {
  return QString::fromUtf8(node.name());
}

// Takes the same leading-number prefix as the decoder, then clamps it into int range and
// truncates. Example: "4.9" gives 4, "1e12" gives the int maximum and "x" gives 0. A NaN value
// becomes 0.
int ToFaultCode(const QString& text) {
  static const QRegularExpression number(
      QStringLiteral("^\\s*[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?"));
  const QRegularExpressionMatch match = number.match(text);
  const double value = match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
  constexpr double lo = std::numeric_limits<int>::min();
  constexpr double hi = std::numeric_limits<int>::max();
  return value != value ? 0 : int(std::min(hi, std::max(lo, value)));
}

// The text node inside the typed element of a fault member's value, by position.
pugi::xml_node MemberText(pugi::xml_node member) {
  // Expected layout: <member><name>faultCode</name><value><int>4</int></value></member>, which
  // yields the text node "4".
  const pugi::xml_node value =
      Require(Require(member.first_child(), "fault member: expected a name").next_sibling(),
              "fault member: expected a value after the name, found none");
  const pugi::xml_node typed =
      Require(value.first_child(), "fault member: expected a typed element, found none");
  return Require(typed.first_child(), "fault member: expected a text, found none");
}

struct Fault {
  int Code = 0;
  QString Text;
};

// Member names are not checked. The first member's text is taken as the code and the second's as
// the message, so a reply listing the message first gets the numeric prefix of that text as its
// code, usually 0.
Fault ReadFault(pugi::xml_node fault) {
  const pugi::xml_node value = Require(fault.first_child(), "fault: expected a value element, found none");
  const pugi::xml_node st = Require(value.first_child(), "fault: expected a struct, found none");
  const pugi::xml_node first = Require(st.first_child(), "fault struct: expected a first member, found none");
  const pugi::xml_node second =
      Require(first.next_sibling(), "fault struct: expected a second member, found none");
  return {ToFaultCode(QString::fromUtf8(MemberText(first).value())),
          QString::fromUtf8(MemberText(second).value())};
}

// Only the first param is decoded; any further params are ignored.
QVariant DecodeFirstParam(pugi::xml_node params) {
  const pugi::xml_node param = Require(params.first_child(), "params: expected a param, found none");
  const pugi::xml_node value = Require(param.first_child(), "param: expected a value, found none");
  return Decode(value.first_child());
}

} // namespace

QVariant ResponseReader::Read(const QByteArray& body, const IssueError& issue) {
  // Returns here only when the callback reports 501 as handled. Otherwise reading goes on with the
  // empty body.
  if (body.isEmpty() && issue(501, {})) return {};
  pugi::xml_document doc;
  // Bodies larger than kMaxReplyBytes are refused before parsing. An oversized or unparsable body
  // always returns after 500, whatever the callback answers.
  if (body.size() > kMaxReplyBytes || !doc.load_buffer(body.constData(), size_t(body.size()))) {
    issue(500, {});
    return {};
  }
  const pugi::xml_node root = doc.document_element();
  // A wrong root stops reading only when the callback handles the 500. Otherwise its first child
  // is read as below.
  if (NameOf(root) != QLatin1String("methodResponse") && issue(500, {})) return {};
  const pugi::xml_node first = root.first_child();

  // A reply missing a node that is read by position, or nested beyond reason, is a
  // broken reply like any other: it must end in a numbered error, not an exception.
  bool broken = false;
  QVariant value;
  Fault fault;
  // Any first child other than params is read as a fault, including a missing one. A missing child
  // makes ReadFault throw, so the reply ends in 500.
  const bool isParams = NameOf(first) == QLatin1String("params");
  try {
    if (isParams)
      value = DecodeFirstParam(first);
    else
      fault = ReadFault(first);
  } catch (const RuntimeException&) {
    broken = true;
  }
  // An invalid value, for example from a typed element the decoder does not know, is reported as
  // an unreadable reply.
  if (broken || (isParams && !value.isValid())) {
    issue(500, {});
    return {};
  }
  if (!isParams) {
    // The server's own fault code becomes the error number, and the call yields no value.
    issue(fault.Code, fault.Text);
    return {};
  }
  return value;
}

} // namespace XMLRPC
