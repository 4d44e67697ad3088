#pragma once
// The disks people copy to besides their own, for whole export runs: a small
// image of each kind, made by the system's formatter and mounted through a
// loop device in the test's private mount namespace (PrivateMounts.h), by
// the kernel or by a driver in user space (exFAT, NTFS, FAT through FUSE,
// the test's own FUSE file system), which runs in the foreground as a child
// that dies with the test. Each mount gives why it could not be made, for
// the test to skip with; Unmount undoes them all, and ends the driver.

#include "ChildOfTest.h"
#include "DiskImage.h"

#include <MountTable.h>
#include <QDir>
#include <QFile>
#include <QMetaType>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <sys/mount.h>

// A kind of disk: how its image is made and mounted.
struct Disk {
  QString Maker;                  // the formatter, found in the system's folders
  QStringList MakerOptions;       // before the image's path
  QStringList MountOptions;       // before the image's path and the mount point
  bool CaseFoldingFolder = false; // the copy goes into a folder with the casefold attribute
  bool TakesBackslash = false;
  // A driver in user space that serves the image's loop device in the
  // foreground, with its options before the device and the mount point;
  // MountOptions are then not used.
  QString Driver;
  QStringList DriverOptions;
};
Q_DECLARE_METATYPE(Disk)

namespace DiskKinds {
// exfat-fuse stays in the foreground only with its debug output, which goes nowhere.
inline const Disk kExFat{"mkfs.exfat", {}, {}, false, false, "mount.exfat-fuse", {"-d"}};
inline const Disk kFat{"mkfs.vfat", {"-F", "32"}, {"-t", "vfat", "-o", "loop,utf8"}, false, false, {}, {}};
// FAT through the kernel with a character set of plain ASCII: the kernel
// refuses every other letter in a name.
inline const Disk kNarrowFat{
    "mkfs.vfat", {"-F", "32"}, {"-t", "vfat", "-o", "loop,iocharset=ascii"}, false, false, {}, {}};
inline const Disk kCaseFolding{"mkfs.ext4", {"-q", "-F", "-O", "casefold"}, {"-o", "loop"}, true, true, {},
                               {}};
// As desktops mount NTFS disks: names the other system cannot open are refused.
inline const Disk kNtfs{
    "mkfs.ntfs", {"-F", "-f", "-q"}, {}, false, false, "ntfs-3g", {"-o", "windows_names,no_detach"}};
// NTFS as ntfs-3g mounts it by default: it takes any name Linux does.
inline const Disk kPlainNtfs{"mkfs.ntfs", {"-F", "-f", "-q"}, {}, false, true,
                             "ntfs-3g",   {"-o", "no_detach"}};
inline const Disk kExt4{"mkfs.ext4", {"-q", "-F"}, {"-o", "loop"}, false, true, {}, {}};
// FAT through the FUSE driver, which reports no sizes of a FAT32 disk; one
// request at a time, as it keeps no locks of its own.
inline const Disk kFuseFat{"mkfs.vfat", {"-F", "32"}, {}, false, false, "fusefat", {"-f", "-s", "-o", "rw+"}};
inline constexpr qint64 kImageBytes = qint64(64) << 20;
} // namespace DiskKinds

class DiskMounts {
public:
  explicit DiskMounts(QString folder) : _folder(std::move(folder)) {}
  ~DiskMounts() { Unmount(); }
  DiskMounts(const DiskMounts&) = delete;
  DiskMounts& operator=(const DiskMounts&) = delete;

  QString FilePath(const QString& name) const { return _folder + '/' + name; }

  // The disk `disk` mounted, and the folder of the copy on it, made unless
  // told otherwise; why not, as a skip. `prepare` changes the image first.
  QString Mount(const Disk& disk, QString& destination, bool makeDestination = true,
                const std::function<QString(const QString& image)>& prepare = {}) {
    const QString image = FilePath("disk.img");
    if (const QString why = DiskImage::Make(image, DiskKinds::kImageBytes, disk.Maker, disk.MakerOptions);
        !why.isEmpty())
      return why;
    if (const QString why = prepare ? prepare(image) : QString(); !why.isEmpty()) return why;
    const QString point = FilePath("disk");
    QDir().mkpath(point);
    if (const QString why = MountImage(disk, image, point); !why.isEmpty()) return why;
    QString folder = point;
    if (disk.CaseFoldingFolder) {
      folder += "/folded";
      QDir().mkpath(folder);
      if (const QString why = DiskImage::Run("chattr", {"+F", folder}); !why.isEmpty())
        return "no case-folding folder here: " + why;
    }
    destination = folder + "/Snapwick 1";
    return !makeDestination || QDir().mkpath(destination) ? QString() : "cannot make " + destination;
  }

  // The test's own FUSE file system over the folder `backing`, with
  // `options`, and the folder of the copy on it; why not, as a skip.
  QString MountFaultFs(const QString& backing, const QStringList& options, QString& destination) {
#ifdef FSYNC_FAULT_FS
    const QString point = FilePath("fault");
    if (!QDir().mkpath(backing) || !QDir().mkpath(point)) return "no folders for the mount";
    if (const QString why = StartDriver(FSYNC_FAULT_FS, QStringList{backing, point} << options, point);
        !why.isEmpty())
      return why;
    destination = point + "/Snapwick 1";
    return QDir().mkpath(destination) ? QString() : "cannot make " + destination;
#else
    Q_UNUSED(backing);
    Q_UNUSED(options);
    Q_UNUSED(destination);
    return "fsync_fault_fs was not built (no libfuse3)";
#endif
  }

  // `point` is unmounted with the others (a tmpfs the test mounted itself).
  void Mounted(const QString& point) {
    _mounted.prepend(point);
  }

  // A driver ends once its mount is gone; one that does not within a while is killed.
  void Unmount() {
    for (const QString& point : std::as_const(_mounted))
      ::umount2(QFile::encodeName(point).constData(), MNT_DETACH);
    _mounted.clear();
    if (_driver.state() != QProcess::NotRunning && !_driver.waitForFinished(20000)) {
      _driver.kill();
      _driver.waitForFinished(20000);
    }
    _loop.Release();
  }

private:
  static bool MountedAt(const QString& point) {
    const QList<MountEntry> mounts = MountTable::ReadCurrent();
    return std::any_of(mounts.cbegin(), mounts.cend(),
                       [&](const MountEntry& m) { return m.MountPoint == point; });
  }

  QString MountImage(const Disk& disk, const QString& image, const QString& point) {
    if (!disk.Driver.isEmpty()) {
      const QString driver = DiskImage::Tool(disk.Driver);
      if (driver.isEmpty()) return disk.Driver + " is not installed";
      if (const QString why = _loop.Attach(image); !why.isEmpty()) return "no loop device here: " + why;
      return StartDriver(driver, QStringList(disk.DriverOptions) << _loop.Path() << point, point);
    }
    if (const QString why = DiskImage::Run("mount", QStringList(disk.MountOptions) << image << point);
        !why.isEmpty())
      return "the kernel mounts no such disk here: " + why;
    _mounted.prepend(point);
    return {};
  }

  // `program` with `arguments` serving a file system at `point` in the
  // foreground, until the mount shows; what it said where it did not mount.
  QString StartDriver(const QString& program, const QStringList& arguments, const QString& point) {
    EndWithTest(_driver);
    _driver.setStandardOutputFile(QProcess::nullDevice());
    _driver.setStandardErrorFile(FilePath("driver.log"));
    _driver.start(program, arguments);
    const bool mounted =
        QTest::qWaitFor([&] { return _driver.state() == QProcess::NotRunning || MountedAt(point); }, 60000);
    if (mounted && MountedAt(point)) {
      _mounted.prepend(point);
      return {};
    }
    QFile log(FilePath("driver.log"));
    log.open(QIODevice::ReadOnly);
    return program + " did not mount: " + QString::fromLocal8Bit(log.readAll()).trimmed();
  }

  QString _folder;
  QStringList _mounted; // the last made first
  QProcess _driver;     // a driver in user space that serves the top one
  DiskImage::LoopDevice _loop;
};
