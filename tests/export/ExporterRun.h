#pragma once
// The headless exporter as a child process of a test, its temporary folder
// the test's own.

#include <QProcess>
#include <QString>
#include <QStringList>

struct ExporterRan {
  int Status = -1; // -1 when it did not end by itself within the deadline
  QString Out;
  QString Errors;
};

inline void StartExporter(QProcess& exporter, const QStringList& arguments, const QString& temporaryFolder) {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("TMPDIR"), temporaryFolder);
  exporter.setProcessEnvironment(environment);
  exporter.start(QStringLiteral(PHOTODB_EXPORT), arguments);
}

// What a started exporter printed, once it has ended.
inline ExporterRan WaitForExporter(QProcess& exporter, int deadlineMs) {
  ExporterRan ran;
  if (!exporter.waitForFinished(deadlineMs) || exporter.exitStatus() != QProcess::NormalExit) return ran;
  ran.Status = exporter.exitCode();
  ran.Out = QString::fromLocal8Bit(exporter.readAllStandardOutput());
  ran.Errors = QString::fromLocal8Bit(exporter.readAllStandardError());
  return ran;
}
