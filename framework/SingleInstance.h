#pragma once
// One running copy of the program per data folder. Two copies would share
// "Temp", and the quit of one would delete the files the other is reading.
// The running copy holds a lock file in the data folder for its whole run and
// listens on a private local socket, through which a second start asks it to
// show its window.

#include "FolderItem.h"

#include <QLockFile>
#include <functional>
#include <memory>

class QLocalServer;

class SingleInstance {
public:
  explicit SingleInstance(const FolderItem& dataFolder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  // Takes the lock, also the one a run that crashed left behind, and from then
  // on calls `onShowRequest` whenever a second start asks; it answers whether
  // it could show the window. False while another running copy holds the
  // lock; IOException when the lock file cannot be made at all.
  bool Acquire(std::function<bool()> onShowRequest);
  // Asks the copy that holds the lock to show its window; true when it said
  // within `timeoutMs` that it did.
  bool AskRunningCopyToShow(int timeoutMs = 5000) const;

  // The lock file and the socket (tests).
  QString LockPath() const { return _lockPath; }
  QString SocketPath() const { return _socketPath; }

private:
  void Listen();
  void Answer();

  QString _lockPath;
  QString _socketPath;
  QLockFile _lock;
  std::unique_ptr<QLocalServer> _server;
  std::function<bool()> _onShowRequest;
};
