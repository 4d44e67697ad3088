/*
 * Answers the framework's settings questions from the settings file and from the running Linux
 * system: the OS release's version id, /proc/cpuinfo, the processor-core count and sysconf. The
 * computer-information flag lives only in this object, so it starts false on each run and is never
 * stored.
 */
#include "SystemServerSettings.h"

#include "OsRelease.h"
#include "ProcessorCores.h"
#include "Settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QSysInfo>
#include <unistd.h>

QString SystemServerSettings::ServerUrl() const {
  return Settings::Text(QStringLiteral("Server/Url"));
}

QString SystemServerSettings::CompanyKey() const {
  return Settings::Text(QStringLiteral("Server/CompanyKey"));
}

QString SystemServerSettings::MachineID() const {
  QByteArray id = QSysInfo::machineUniqueId();
  // When the system gives no machine id, the host name is hashed instead.
  if (id.isEmpty()) id = QSysInfo::machineHostName().toUtf8();
  QCryptographicHash hash(QCryptographicHash::Sha256);
  // The fixed prefix salts the hash, so the result differs from a plain SHA-256 of the same id.
  hash.addData(QByteArrayLiteral("Snapwick machine identifier\n"));
  hash.addData(id);
  // The result is the first 32 hex digits (128 bits) of the SHA-256, in upper case.
  return QString::fromLatin1(hash.result().toHex().left(32)).toUpper();
}

QString SystemServerSettings::GeneralVersion(const QString& version) {
  const QStringList parts = version.split(QLatin1Char('.'));
  // A version of one or two parts is returned unchanged: "12" stays "12", and "22.04.3" gives
  // "22.04".
  return parts.size() <= 2 ? version : parts.at(0) + QLatin1Char('.') + parts.at(1);
}

// A system without VERSION_ID sends empty text, as the framework's own version does.
QString SystemServerSettings::MacOSVersionGeneral() const {
  return GeneralVersion(OsRelease::VersionId());
}

QString SystemServerSettings::CPUBrandString() const {
  QFile info(QStringLiteral("/proc/cpuinfo"));
  if (!info.open(QIODevice::ReadOnly)) return {};
  // The first processor's entry is enough, and the file can be long on big machines.
  const QList<QByteArray> lines = info.read(64 * 1024).split('\n');
  for (const QByteArray& line : lines) {
    if (!line.startsWith("model name")) continue;
    const qsizetype colon = line.indexOf(':');
    // The value is everything after the first colon, trimmed: "model name\t: X" gives "X". A
    // "model name" line without a colon is skipped.
    if (colon >= 0) return QString::fromUtf8(line.mid(colon + 1)).trimmed();
  }
  return {};
}

int SystemServerSettings::ProcessorCount() const {
  return platform::ProcessorCores();
}

double SystemServerSettings::PhysicalRAM() const {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  // When either query fails and returns -1, the result is 0 bytes rather than a negative size.
  return pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 0.0;
}
