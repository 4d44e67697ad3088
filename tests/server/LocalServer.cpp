/*
 * Starts the Python recording server as a child process, waits for the address it announces on its
 * output, and stops it when the object is destroyed. AllRecorded rereads calls.jsonl, the file
 * handed to the tool with --record, on every call, reading one JSON object per non-empty line.
 * Recorded and RecordedMethods count from the index that Mark saved. TestCertificates makes a CA
 * and a server certificate signed by it through three openssl runs, and is valid only if all three
 * succeed.
 */
#include "LocalServer.h"

#include "ChildOfTest.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QUrl>

namespace {
QString ToolPath() {
  return QString::fromLocal8Bit(qgetenv("SNAPWICK_SOURCE_DIR")) +
         QStringLiteral("/tools/xmlrpc_server/fenwold_server.py");
}
} // namespace

LocalServer::LocalServer(const QStringList& options) {
  _process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  EndWithTest(_process);
  _process.start(QStringLiteral("python3"), QStringList{ToolPath(), QStringLiteral("--record"),
                                                        _dir.filePath(QStringLiteral("calls.jsonl"))} +
                                                options);
  // Python may start slowly on a busy machine.
  const QDeadlineTimer deadline(60000);
  // Polls in steps of 100 ms for up to 60 s. If the child has exited without announcing an
  // address, the constructor returns with the address empty, so IsRunning is false.
  while (_address.isEmpty() && !deadline.hasExpired()) {
    if (!_process.canReadLine() && !_process.waitForReadyRead(100)) {
      if (_process.state() == QProcess::NotRunning) return;
      continue;
    }
    const QByteArray line = _process.readLine().trimmed();
    // The text after the 10-character prefix "listening ", less its final character, becomes the
    // address. Any other line the child prints is skipped.
    if (line.startsWith("listening ")) _address = QString::fromLatin1(line.mid(10)).chopped(1);
  }
}

LocalServer::~LocalServer() {
  // terminate asks the child to stop. kill follows only if the child has not ended within 3 s.
  if (_process.state() == QProcess::NotRunning) return;
  _process.terminate();
  if (!_process.waitForFinished(3000)) {
    _process.kill();
    _process.waitForFinished(3000);
  }
}

int LocalServer::Port() const {
  return QUrl(_address).port();
}

QList<QJsonObject> LocalServer::AllRecorded() const {
  QFile file(_dir.filePath(QStringLiteral("calls.jsonl")));
  QList<QJsonObject> calls;
  if (!file.open(QIODevice::ReadOnly)) return calls;
  // A line that is not valid JSON gives an empty object, so the count still matches the number of
  // posts in the file.
  for (const QByteArray& line : file.readAll().split('\n'))
    if (!line.trimmed().isEmpty()) calls << QJsonDocument::fromJson(line).object();
  return calls;
}

QStringList LocalServer::RecordedMethods() const {
  QStringList methods;
  for (const QJsonObject& call : Recorded())
    methods << call.value(QStringLiteral("method")).toString();
  return methods;
}

TestCertificates::TestCertificates() {
  QFile extensions(_dir.filePath(QStringLiteral("server.ext")));
  if (!extensions.open(QIODevice::WriteOnly)) return;
  extensions.write("subjectAltName=IP:127.0.0.1,DNS:localhost\nbasicConstraints=CA:FALSE\n"
                   "extendedKeyUsage=serverAuth\n");
  extensions.close();
  const QStringList ec{QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                       QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
  _valid =
      Run(QStringList{"req", "-x509"} + ec +
          QStringList{"-keyout", _dir.filePath("ca.key"), "-out", CaFile(), "-days", "2", "-subj",
                      "/CN=Snapwick Test CA", "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                      "keyUsage=critical,keyCertSign,cRLSign"}) &&
      Run(QStringList{"req"} + ec +
          QStringList{"-keyout", KeyFile(), "-out", _dir.filePath("server.csr"), "-subj", "/CN=127.0.0.1"}) &&
      Run({"x509", "-req", "-in", _dir.filePath("server.csr"), "-CA", CaFile(), "-CAkey",
           _dir.filePath("ca.key"), "-CAcreateserial", "-out", CertFile(), "-days", "2", "-extfile",
           extensions.fileName()});
}

bool TestCertificates::Run(const QStringList& arguments) {
  QProcess openssl;
  openssl.setProcessChannelMode(QProcess::MergedChannels);
  openssl.start(QStringLiteral("openssl"), arguments);
  // Success needs a finish within 30 s, a normal exit and exit code 0. The merged output is
  // printed only when a run fails.
  const bool ok = openssl.waitForFinished(30000) && openssl.exitStatus() == QProcess::NormalExit &&
                  openssl.exitCode() == 0;
  if (!ok) qWarning("openssl %s: %s", qPrintable(arguments.join(' ')), openssl.readAll().constData());
  return ok;
}
