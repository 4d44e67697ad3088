#pragma once
// An exFAT image mounted through its FUSE driver, as desktops mount USB
// sticks, for a test in a private mount namespace (PrivateMounts.h). The
// driver runs in the foreground as a child that dies with the test
// (EndWithTest), on a loop device that goes with the driver's last use of
// it; it is unmounted and ended when this goes, whatever ended the test.

#include "ChildOfTest.h"
#include "DiskImage.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

class FuseExFat {
public:
  FuseExFat() = default;
  ~FuseExFat() { Unmount(); }
  FuseExFat(const FuseExFat&) = delete;
  FuseExFat& operator=(const FuseExFat&) = delete;

  // A new image of `bytes` at `image`, mounted at `point`; why not, or nothing.
  QString Mount(const QString& image, qint64 bytes, const QString& point) {
    if (const QString why = DiskImage::Make(image, bytes, "mkfs.exfat", {}); !why.isEmpty()) return why;
    const QString driver = DiskImage::Tool("mount.exfat-fuse");
    if (driver.isEmpty()) return "mount.exfat-fuse is not installed";
    DiskImage::LoopDevice loop;
    if (const QString why = loop.Attach(image); !why.isEmpty()) return "no loop device: " + why;
    _point = point;
    EndWithTest(_driver);
    _driver.setStandardOutputFile(QProcess::nullDevice());
    _driver.setStandardErrorFile(image + ".log");
    // -d keeps it in the foreground (and tells each call, to the log).
    _driver.start(driver, {"-d", loop.Path(), point});
    const bool mounted = WaitUntilMounted();
    loop.Release(); // the driver holds the device now, and it goes when the driver lets go
    if (mounted) return {};
    QFile log(image + ".log");
    const QString said = log.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(log.read(4096)) : QString();
    Unmount();
    return "mount.exfat-fuse did not mount the image: " + said.trimmed();
  }

  // Unmounted, and the driver ended (killed where it does not end on its own).
  void Unmount() {
    if (!_point.isEmpty() && ::umount2(QFile::encodeName(_point).constData(), 0) != 0)
      ::umount2(QFile::encodeName(_point).constData(), MNT_DETACH);
    _point.clear();
    if (_driver.state() == QProcess::NotRunning) return;
    if (!_driver.waitForFinished(30000)) {
      _driver.kill();
      _driver.waitForFinished(30000);
    }
  }

private:
  // The mount point's file system is another than its parent's; false once
  // the driver ended or a minute passed.
  bool WaitUntilMounted() {
    const QByteArray point = QFile::encodeName(_point);
    const QByteArray parent = point + "/..";
    const QDeadlineTimer deadline(60000);
    for (;;) {
      struct stat here {
      }, above{};
      if (::stat(point.constData(), &here) == 0 && ::stat(parent.constData(), &above) == 0 &&
          here.st_dev != above.st_dev)
        return true;
      if (deadline.hasExpired() || _driver.state() == QProcess::NotRunning || _driver.waitForFinished(20))
        return false;
    }
  }

  QProcess _driver;
  QString _point;
};
