#pragma once
// Small file system images for the tests that loop-mount them (in a private
// mount namespace: PrivateMounts.h), made with the system's own formatters.
// Each step gives why it failed, or nothing, for the test to skip with.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace DiskImage {

// What `program` said where it failed or did not end, or nothing where it ended well.
inline QString Run(const QString& program, const QStringList& arguments) {
  QProcess process;
  process.start(program, arguments);
  if (!process.waitForFinished(60000)) return program + ": " + process.errorString();
  if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) return {};
  return program + " " + arguments.join(' ') + ": " +
         QString::fromLocal8Bit(process.readAllStandardError() + process.readAllStandardOutput()).trimmed();
}

// The system's program `name` (formatters stand in the sbin folders), or nothing.
inline QString Tool(const QString& name) {
  return QStandardPaths::findExecutable(name, {"/usr/sbin", "/sbin", "/usr/bin", "/bin"});
}

// An image of `bytes` at `file`, formatted by `maker` with `options` before its path.
inline QString Make(const QString& file, qint64 bytes, const QString& maker, const QStringList& options) {
  const QString program = Tool(maker);
  if (program.isEmpty()) return maker + " is not installed";
  QFile made(file);
  if (!made.open(QIODevice::WriteOnly) || !made.resize(bytes)) return "no room for the image";
  made.close();
  return Run(program, QStringList(options) << file);
}

} // namespace DiskImage
