#pragma once
// Where a call to the server may follow a redirect. A call's body carries the
// company key and the machine identifier, so it goes only to the configured
// server itself; an installer download carries nothing of the user's and may
// move on to another host, but only over HTTPS.

#include <QUrl>

namespace RedirectRule {
// Same scheme, host and port, or from http to https on the same host.
bool StaysWithServer(const QUrl& from, const QUrl& to);
// StaysWithServer, or any https address with a host.
bool DownloadMayFollow(const QUrl& from, const QUrl& to);
} // namespace RedirectRule
