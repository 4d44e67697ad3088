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
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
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
    QString device;
    const int loop = Loop(image, device);
    if (loop < 0) return "no loop device: " + QString::fromLocal8Bit(std::strerror(errno));
    _point = point;
    EndWithTest(_driver);
    _driver.setStandardOutputFile(QProcess::nullDevice());
    _driver.setStandardErrorFile(image + ".log");
    // -d keeps it in the foreground (and tells each call, to the log).
    _driver.start(driver, {"-d", device, point});
    const bool mounted = WaitUntilMounted();
    ::close(loop); // the driver holds the device now, and it goes when the driver lets go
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
  // A free loop device on `image`, cleared once nothing uses it: its
  // descriptor (-1 with errno set), and its path.
  static int Loop(const QString& image, QString& device) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) return -1;
    const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
    ::close(control);
    if (number < 0) return -1;
    device = QStringLiteral("/dev/loop%1").arg(number);
    const int loop = ::open(QFile::encodeName(device).constData(), O_RDWR | O_CLOEXEC);
    const int file = ::open(QFile::encodeName(image).constData(), O_RDWR | O_CLOEXEC);
    loop_config config{};
    config.fd = static_cast<__u32>(file);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    const bool bound = loop >= 0 && file >= 0 && ::ioctl(loop, LOOP_CONFIGURE, &config) == 0;
    const int error = errno;
    if (file >= 0) ::close(file);
    if (bound) return loop;
    if (loop >= 0) ::close(loop);
    errno = error;
    return -1;
  }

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
