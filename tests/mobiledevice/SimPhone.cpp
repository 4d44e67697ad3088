/*
 * Builds a simulated phone's folder inside parent: a values file with one line per entry, and each
 * given file under a root subfolder. It returns the folder's path, or an empty string once any
 * file cannot be opened for writing.
 */
#include "SimPhone.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

QString SimPhone::Make(const QString& parent, const QString& name, const QList<QByteArray>& values,
                       const QList<QPair<QString, QByteArray>>& files) {
  const QString folder = parent + "/" + name;
  QDir().mkpath(folder + "/root");
  QFile valuesFile(folder + "/values");
  if (!valuesFile.open(QIODevice::WriteOnly)) return {};
  for (const QByteArray& line : values)
    valuesFile.write(line + "\n");
  valuesFile.close();
  for (const auto& [path, bytes] : files) {
    const QString local = folder + "/root/" + path;
    QDir().mkpath(QFileInfo(local).path());
    QFile file(local);
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(bytes);
  }
  return folder;
}
