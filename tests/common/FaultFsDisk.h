#pragma once
// The test's own FUSE file system (tools/fsync_fault_fs) over a folder of the
// test's, for a test in a private mount namespace (PrivateMounts.h): a disk
// whose flushes fail, that holds calls as a disk that stops answering, or
// that is slow. Its driver is a child that dies with the test (EndWithTest);
// whatever ends the test, the holds are let go, the mount is taken off and
// the driver ended when this goes. A test target that uses it defines
// FSYNC_FAULT_FS, the driver's path, where fsync_fault_fs was built.

#include "ChildOfTest.h"
#include "ReleaseHeldCalls.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTest>
#include <sys/mount.h>

class FaultFsDisk {
public:
  // The backing folder, the log and the release file go into `folder`.
  explicit FaultFsDisk(const QString& folder) : _folder(folder) {}
  ~FaultFsDisk() { Unmount(); }
  FaultFsDisk(const FaultFsDisk&) = delete;
  FaultFsDisk& operator=(const FaultFsDisk&) = delete;

  // Mounted at `point`, the options of fsync_fault_fs after its two folders
  // given (its log and release file are added); why not, or nothing.
  QString Mount(const QString& point, const QStringList& options) {
#ifdef FSYNC_FAULT_FS
    QFile::remove(ReleaseFile());
    if (!QDir().mkpath(Backing()) || !QDir().mkpath(point)) return "no folders for the mount";
    _point = point;
    EndWithTest(_driver);
    _driver.start(QStringLiteral(FSYNC_FAULT_FS),
                  QStringList{Backing(), point, "--log", LogFile(), "--release", ReleaseFile()} + options);
    const bool said = QTest::qWaitFor(
        [&] { return _driver.state() == QProcess::NotRunning || _driver.canReadLine(); }, 60000);
    if (said && _driver.readLine().trimmed() == "mounted") return {};
    const QString why = QString::fromLocal8Bit(_driver.readAllStandardError()).trimmed();
    Unmount();
    return "fsync_fault_fs did not mount: " + why;
#else
    Q_UNUSED(point);
    Q_UNUSED(options);
    return QStringLiteral("fsync_fault_fs was not built (no libfuse3)");
#endif
  }

  QString Backing() const {
    return _folder + QStringLiteral("/backing");
  }
  // What the driver noted: the flushes and removals it served, the calls it holds.
  QString LogFile() const {
    return _folder + QStringLiteral("/disk.log");
  }
  QStringList Log() const {
    QFile log(LogFile());
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()).split(u'\n', Qt::SkipEmptyParts)
                                         : QStringList();
  }
  // Whether a call has come to a hold (and waits there, unless released).
  bool Holds() const {
    QFile log(LogFile());
    return log.open(QIODevice::ReadOnly) && ("\n" + log.readAll()).contains("\nheld ");
  }
  // Every held call answers, and so does every hold from now on.
  void Release() {
    ReleaseHeldCalls(ReleaseFile(), _driver);
  }
  bool Released() const {
    return QFile::exists(ReleaseFile());
  }

  // Released, unmounted, and the driver ended (killed where it does not end by itself).
  void Unmount() {
    Release();
    if (!_point.isEmpty()) ::umount2(QFile::encodeName(_point).constData(), MNT_DETACH);
    _point.clear();
    if (_driver.state() == QProcess::NotRunning) return;
    if (!_driver.waitForFinished(60000)) {
      _driver.kill();
      _driver.waitForFinished(60000);
    }
  }

private:
  QString ReleaseFile() const {
    return _folder + QStringLiteral("/release");
  }

  const QString _folder;
  QString _point;
  QProcess _driver;
};
