#pragma once
// Small file system images for the tests that loop-mount them (in a private
// mount namespace: PrivateMounts.h), made with the system's own formatters.
// Each step gives why it failed, or nothing, for the test to skip with.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <unistd.h>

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

// An image on a loop device of its own, for a driver in user space that
// wants a block device. The kernel detaches the device once nobody holds it
// open any more: this object and the driver that opened it, whichever ends
// last, also when the test dies.
class LoopDevice {
public:
  LoopDevice() = default;
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  ~LoopDevice() { Release(); }

  // Why `image` could not be attached, or nothing.
  QString Attach(const QString& image) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (control < 0) return Failed("/dev/loop-control");
    const int backing = ::open(QFile::encodeName(image).constData(), O_RDWR | O_CLOEXEC);
    QString why = backing < 0 ? Failed("the image") : QString();
    // Another process may take the free device first: a few tries.
    for (int tries = 0; why.isEmpty() && _fd < 0 && tries < 8; ++tries) {
      const int number = ::ioctl(control, LOOP_CTL_GET_FREE);
      if (number < 0) {
        why = Failed("LOOP_CTL_GET_FREE");
        break;
      }
      _path = QStringLiteral("/dev/loop%1").arg(number);
      _fd = ::open(QFile::encodeName(_path).constData(), O_RDWR | O_CLOEXEC);
      if (_fd < 0) {
        why = Failed("the loop device");
        break;
      }
      loop_config config{};
      config.fd = static_cast<__u32>(backing);
      config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
      if (::ioctl(_fd, LOOP_CONFIGURE, &config) == 0) break;
      const int error = errno;
      Release();
      if (error != EBUSY) why = QStringLiteral("LOOP_CONFIGURE: ") + QString::fromLocal8Bit(std::strerror(error));
    }
    if (why.isEmpty() && _fd < 0) why = QStringLiteral("no free loop device");
    if (backing >= 0) ::close(backing);
    ::close(control);
    return why;
  }
  QString Path() const { return _path; }
  void Release() {
    if (_fd >= 0) ::close(_fd);
    _fd = -1;
  }

private:
  static QString Failed(const char* what) {
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
  }
  int _fd = -1;
  QString _path;
};

} // namespace DiskImage
