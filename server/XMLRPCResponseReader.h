#pragma once
// Reads the body of a reply: the decoded first parameter of a "methodResponse",
// or a numbered failure handed to `issue` (the server's own code and text for a fault).

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <functional>

namespace XMLRPC {

class ResponseReader {
public:
  // Reports one failed check; returns true when nobody dealt with it, which ends the reading.
  using IssueError = std::function<bool(int number, const QString& text)>;

  // Replies beyond this are refused: no answer of ours comes near it.
  static constexpr qint64 kMaxReplyBytes = 4 * 1024 * 1024;

  // The value, or an invalid QVariant once a failure was issued.
  static QVariant Read(const QByteArray& body, const IssueError& issue);
};

} // namespace XMLRPC
