#pragma once
// Connection failures as numbered client errors. Qt's network errors are first
// mapped onto socket codes (103 address not found, 102 connection lost); codes
// without a row of their own are reported as "Unknown socket error #<code>",
// where <code> is 1000 + Qt's QNetworkReply::NetworkError value (TLS failures among
// them), kept clear of the socket codes above.

#include <QNetworkReply>
#include <QString>

namespace XMLRPC {

struct SocketError {
  int Number = 0;
  QString Text;

  static int CodeFor(QNetworkReply::NetworkError error);
  static SocketError FromCode(int code);
  static SocketError ServerNotFound() { return FromCode(103); }
};

} // namespace XMLRPC
