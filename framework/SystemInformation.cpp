#include "SystemInformation.h"

#include <QStringList>
#include <QSysInfo>

namespace SystemInformation {

QString MacOSVersion() {
  // Qt reads VERSION_ID from /etc/os-release (or /usr/lib/os-release).
  const QString version = QSysInfo::productVersion();
  return version == QLatin1String("unknown") ? QString() : version;
}

QString MacOSVersionGeneral() {
  return FirstTwoParts(MacOSVersion());
}

QString FirstTwoParts(const QString& version) {
  if (version.isEmpty()) return {};
  const QStringList parts = version.split(u'.');
  if (parts.size() == 1) return parts[0];
  return parts[0] + u'.' + parts[1];
}

} // namespace SystemInformation
