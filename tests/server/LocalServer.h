#pragma once
// The local XML-RPC server of tools/xmlrpc_server, started on a free loopback
// port for one test and stopped with it. It records every POST it receives.

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class LocalServer {
public:
  explicit LocalServer(const QStringList& options = {});
  ~LocalServer();
  LocalServer(const LocalServer&) = delete;
  LocalServer& operator=(const LocalServer&) = delete;

  bool IsRunning() const { return !_address.isEmpty(); }
  // "http://127.0.0.1:<port>" or "https://...", without a path.
  QString Address() const { return _address; }
  int Port() const;
  // Forgets what was recorded so far, so that one server can serve several tests.
  void Mark() { _mark = AllRecorded().size(); }
  // One object per POST received since the last Mark, in order.
  QList<QJsonObject> Recorded() const { return AllRecorded().mid(_mark); }
  QStringList RecordedMethods() const;

private:
  QList<QJsonObject> AllRecorded() const;
  QTemporaryDir _dir;
  QProcess _process;
  QString _address;
  qsizetype _mark = 0;
};

// A test CA and a server certificate for 127.0.0.1 made with openssl.
class TestCertificates {
public:
  TestCertificates();
  bool IsValid() const { return _valid; }
  QString CaFile() const { return _dir.filePath(QStringLiteral("ca.pem")); }
  QString CertFile() const { return _dir.filePath(QStringLiteral("server.pem")); }
  QString KeyFile() const { return _dir.filePath(QStringLiteral("server.key")); }

private:
  bool Run(const QStringList& arguments);
  QTemporaryDir _dir;
  bool _valid = false;
};
