/*
 * Translates Qt network errors into socket codes and socket codes into the number and text a
 * caller reports. Callers use CodeFor first and hand its result to FromCode.
 */
#include "XMLRPCSocketError.h"

namespace XMLRPC {

int SocketError::CodeFor(QNetworkReply::NetworkError error) {
  switch (error) {
  case QNetworkReply::HostNotFoundError:
  case QNetworkReply::ConnectionRefusedError:
    return 103;
  case QNetworkReply::RemoteHostClosedError:
  case QNetworkReply::TemporaryNetworkFailureError:
  case QNetworkReply::NetworkSessionFailedError:
  case QNetworkReply::ProxyConnectionClosedError:
    return 102;
  default:
    // Every other Qt error is offset by 1000 so it cannot collide with the socket codes. For
    // example, an error whose enum value is 5 becomes 1005 and falls through to FromCode's default
    // row.
    return 1000 + int(error);
  }
}

SocketError SocketError::FromCode(int code) {
  switch (code) {
  case 103:
    return {503, QStringLiteral("Could not find server at specified location")};
  case 102:
    return {504, QStringLiteral("Server connection has been lost")};
  case 100:
    return {505, QStringLiteral("Socket drivers could not be initialized")};
  case 105:
    return {505, QStringLiteral("Cannot bind to port: in use")};
  case 106:
    return {505, QStringLiteral("Socket was left in invalid state")};
  case 107:
    return {505, QStringLiteral("Cannot bind to port: permission denied")};
  case 108:
    return {505, QStringLiteral("Out of memory")};
  // Codes without a row of their own share 505 and carry the code in the text. This includes every
  // 1000-offset Qt code, so 1005 gives "Unknown socket error #1005".
  default:
    return {505, QStringLiteral("Unknown socket error #") + QString::number(code)};
  }
}

} // namespace XMLRPC
