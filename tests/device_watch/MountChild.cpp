// Runs inside a private mount namespace (unshare --mount): bind-mounts test
// folders under a media root, records what the watcher and the iPod listener
// announce, and prints the record. Exit 77 when mounting is not permitted.

#include "Cooperative.h"
#include "MacVolumePlugAndPlay.h"
#include "RecordingObserver.h"
#include "Volumes.h"
#include "iPodConnectionListener.h"

#include <QCoreApplication>
#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/mount.h>

namespace {

constexpr int kNotPermitted = 77;
// Generous: the test waits no longer than each announcement takes.
constexpr int kAnnounceWithinMs = 30000;

struct Child {
  QString MediaRoot;
  QString Sources;
  WatchLog Log;
  std::shared_ptr<iPodConnectionListener> Listener = std::make_shared<iPodConnectionListener>();

  // False when the kernel refused; `refused` tells whether it was a permission matter.
  bool Mount(const QString& name, bool& refused) {
    const QByteArray source = QFile::encodeName(Sources + QLatin1Char('/') + name);
    const QByteArray target = QFile::encodeName(MediaRoot + QLatin1Char('/') + name);
    if (::mount(source.constData(), target.constData(), nullptr, MS_BIND, nullptr) == 0) return true;
    refused = errno == EPERM || errno == EACCES;
    std::fprintf(stderr, "mount %s: %s\n", target.constData(), std::strerror(errno));
    return false;
  }
  // The listener looks at each new volume on a thread of its own, which holds
  // the volume's folder open while it lists it: the volume is busy until the
  // answer is back, whether or not it has been announced.
  bool Unmount(const QString& name) {
    if (!platform::WaitUntil([&] { return Listener->ChecksUnderWay() == 0; }, kAnnounceWithinMs)) {
      std::fprintf(stderr, "the iPod check of %s never answered\n", qPrintable(name));
      return false;
    }
    const QByteArray target = QFile::encodeName(MediaRoot + QLatin1Char('/') + name);
    if (::umount2(target.constData(), 0) == 0) return true;
    std::fprintf(stderr, "umount %s: %s\n", target.constData(), std::strerror(errno));
    return false;
  }
  void AwaitLines(qsizetype count) {
    platform::WaitUntil([&] { return Log.Lines.size() >= count; }, kAnnounceWithinMs);
  }
};

} // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  Child child{
      qEnvironmentVariable("SNAPWICK_WATCH_MEDIA_ROOT"), qEnvironmentVariable("SNAPWICK_WATCH_SOURCES"), {}};
  if (child.MediaRoot.isEmpty() || child.Sources.isEmpty()) {
    std::fprintf(stderr, "SNAPWICK_WATCH_MEDIA_ROOT and SNAPWICK_WATCH_SOURCES must name folders\n");
    return 2;
  }
  Volumes::SetMediaRoots({child.MediaRoot});

  const auto& listener = child.Listener;
  child.Log.SubjectTags.insert(listener.get(), QStringLiteral("L"));
  auto page = std::make_shared<RecordingObserver>(QStringLiteral("P"), child.Log);
  listener->AddObserver(page, DeviceEventData::kConnected);
  listener->AddObserver(page, DeviceEventData::kDisconnected);
  auto spy = std::make_shared<RecordingObserver>(QStringLiteral("L"), child.Log);
  spy->Forward = listener;
  page->OnNotify = [&] {
    if (page->LastData.metaType() == QMetaType::fromType<FolderItem>())
      child.Log.Lines << QStringLiteral("native ") +
                             QDir(child.MediaRoot)
                                 .relativeFilePath(
                                     DeviceEventData::ToFolderItem(page->LastData).NativePath());
  };
  MacVolumePlugAndPlay::AddObserver(spy, DeviceEventData::kConnected);
  MacVolumePlugAndPlay::AddObserver(spy, DeviceEventData::kDisconnected);

  bool refused = false;
  const QString iPod = QStringLiteral("Quill Pod");
  const QString plain = QStringLiteral("Plain Disk");
  if (!child.Mount(iPod, refused)) return refused ? kNotPermitted : 1;
  child.AwaitLines(3);
  if (!child.Unmount(iPod)) return 1;
  child.AwaitLines(5);
  if (!child.Mount(plain, refused)) return 1;
  child.AwaitLines(6);
  if (!child.Unmount(plain)) return 1;
  child.AwaitLines(7);

  for (const QString& line : child.Log.Lines)
    std::printf("%s\n", line.toUtf8().constData());
  return 0;
}
