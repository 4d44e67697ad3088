/*
 * Decides which redirect targets a call may follow, by comparing the scheme, host and port of the
 * two addresses.
 */
#include "RedirectRule.h"

namespace RedirectRule {
namespace {

QString Scheme(const QUrl& url) {
  return url.scheme().toLower();
}

int Port(const QUrl& url) {
  return url.port(Scheme(url) == QLatin1String("https") ? 443 : 80);
}

bool IsHttps(const QUrl& url) {
  return url.isValid() && Scheme(url) == QLatin1String("https") && !url.host().isEmpty();
}

} // namespace

bool StaysWithServer(const QUrl& from, const QUrl& to) {
  if (!from.isValid() || !to.isValid() || to.host().isEmpty()) return false;
  if (from.host().compare(to.host(), Qt::CaseInsensitive) != 0) return false;
  if (Scheme(from) == Scheme(to)) return Port(from) == Port(to);
  // A change of scheme is allowed only from http to https, and the port is not compared then,
  // since the two defaults differ.
  return Scheme(from) == QLatin1String("http") && Scheme(to) == QLatin1String("https");
}

bool DownloadMayFollow(const QUrl& from, const QUrl& to) {
  return StaysWithServer(from, to) || IsHttps(to);
}

} // namespace RedirectRule
