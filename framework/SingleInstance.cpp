#include "SingleInstance.h"

#include "Completion.h"
#include "Exceptions.h"
#include "UncaughtExceptions.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <sys/stat.h>

namespace {

const QByteArray kShowRequest = QByteArrayLiteral("show\n");
const QByteArray kShownAnswer = QByteArrayLiteral("shown\n");

// The user's private runtime folder keeps the socket path short and out of
// other users' reach; the hash of the data folder tells program versions apart.
// Empty when the system gives no such folder: then there is no socket.
QString SocketPathFor(const QString& dataFolder) {
  const QByteArray hash = QCryptographicHash::hash(dataFolder.toUtf8(), QCryptographicHash::Sha256).toHex();
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (folder.isEmpty()) return {};
  return QDir(folder).filePath(QStringLiteral("Snapwick-") + QString::fromLatin1(hash.left(16)) +
                               QStringLiteral(".socket"));
}

} // namespace

SingleInstance::SingleInstance(const FolderItem& dataFolder)
    : _lockPath(dataFolder.Child(QStringLiteral("Running.lock")).NativePath()),
      _socketPath(SocketPathFor(dataFolder.NativePath())), _lock(_lockPath) {
  // A running copy's lock never grows stale by age, however long it runs; one
  // whose process is gone is taken over at once.
  _lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance() = default;

bool SingleInstance::Acquire(std::function<bool()> onShowRequest) {
  // QLockFile makes its file as the umask says, and tightening it afterwards
  // needs a descriptor the system may refuse: the file is made private as it
  // is made. Nothing else of the program makes files while it starts.
  const mode_t umask = ::umask(077);
  const bool locked = _lock.tryLock(0);
  ::umask(umask);
  if (!locked) {
    if (_lock.error() == QLockFile::LockFailedError) return false;
    throw IOException(QStringLiteral("its lock file \"%1\" cannot be made").arg(_lockPath));
  }
  _onShowRequest = std::move(onShowRequest);
  Listen();
  return true;
}

// Without the socket the program still runs; a second start then only says
// that it is running.
void SingleInstance::Listen() {
  if (_socketPath.isEmpty()) return;
  _server = std::make_unique<QLocalServer>();
  _server->setSocketOptions(QLocalServer::UserAccessOption);
  // Holding the lock, this copy owns the name: a socket left by a crashed run goes.
  QLocalServer::removeServer(_socketPath);
  if (!_server->listen(_socketPath)) {
    _server.reset();
    return;
  }
  QObject::connect(_server.get(), &QLocalServer::newConnection, _server.get(),
                   [this] { platform::Guard([this] { Answer(); }); });
}

void SingleInstance::Answer() {
  while (QLocalSocket* peer = _server->nextPendingConnection()) {
    QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
    QObject::connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
      if (!peer->canReadLine()) return;
      const bool asked = peer->readLine(64) == kShowRequest;
      bool shown = false;
      platform::Guard([&] { shown = asked && _onShowRequest && _onShowRequest(); });
      if (shown) peer->write(kShownAnswer);
      peer->disconnectFromServer();
    });
  }
}

bool SingleInstance::AskRunningCopyToShow(int timeoutMs) const {
  if (_socketPath.isEmpty()) return false;
  // Made before the socket, so that what the socket says while it is destroyed
  // still finds them.
  platform::Completion answered;
  bool shown = false;
  QLocalSocket socket;
  QObject::connect(&socket, &QLocalSocket::readyRead, &socket, [&] {
    if (!socket.canReadLine()) return;
    shown = socket.readLine(64) == kShownAnswer;
    answered.Set();
  });
  QObject::connect(&socket, &QLocalSocket::disconnected, &socket, [&] { answered.Set(); });
  QObject::connect(&socket, &QLocalSocket::errorOccurred, &socket, [&] { answered.Set(); });
  QObject::connect(&socket, &QLocalSocket::connected, &socket, [&] { socket.write(kShowRequest); });
  socket.connectToServer(_socketPath);
  answered.Wait(timeoutMs);
  return shown;
}
