/*
 * Reads the system's VERSION_ID without a shell. VersionId tries the paths SetFiles gave, or the
 * two system paths when none were given, and hands up to 64 KiB of the first one that opens to
 * VersionIdIn. VersionIdIn scans that text line by line and strips shell quoting from the value.
 */
#include "OsRelease.h"

#include <QFile>

namespace OsRelease {
namespace {

QStringList& Files() {
  static QStringList files;
  return files;
}

// A value as the shell reads it: '…' literally, "…" with \ before " \ $ ` taken off.
QString Unquote(const QByteArray& raw) {
  const QByteArray value = raw.trimmed();
  if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'')
    return QString::fromUtf8(value.mid(1, value.size() - 2));
  if (value.size() < 2 || value.front() != '"' || value.back() != '"') return QString::fromUtf8(value);
  QByteArray out;
  for (qsizetype i = 1; i + 1 < value.size(); ++i) {
    // A backslash is dropped only before one of the four listed characters and never just before
    // the closing quote: "a\$b" gives a$b, while "a\nb" keeps its backslash.
    if (value[i] == '\\' && i + 2 < value.size() && QByteArrayView("\"\\$`").contains(value[i + 1])) ++i;
    out += value[i];
  }
  return QString::fromUtf8(out);
}

} // namespace

QString VersionIdIn(const QByteArray& text) {
  static const QByteArray key = QByteArrayLiteral("VERSION_ID=");
  QString found;
  for (const QByteArray& line : text.split('\n')) {
    const QByteArray trimmed = line.trimmed();
    // Each matching line overwrites found, so the last VERSION_ID in the text wins.
    if (trimmed.startsWith(key)) found = Unquote(trimmed.mid(key.size()));
  }
  return found;
}

QString VersionId() {
  const QStringList files = Files().isEmpty() ? QStringList{QStringLiteral("/etc/os-release"),
                                                            QStringLiteral("/usr/lib/os-release")}
                                              : Files();
  for (const QString& path : files) {
    QFile file(path);
    // The file is a few hundred bytes; a longer read would be no os-release.
    if (file.open(QIODevice::ReadOnly)) return VersionIdIn(file.read(64 * 1024));
  }
  return {};
}

void SetFiles(const QStringList& paths) {
  Files() = paths;
}

} // namespace OsRelease
