#include "TurboJpegReference.h"

#include <AppServices.h>
#include <AtomicFile.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <JpegCodec.h>
#include <Picture.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <Volumes.h>
#include <fcntl.h>
#include <iPod.h>
#include <iPodImage.h>
#include <iPodImageFormat.h>
#include <time.h>
#include <unistd.h>

namespace {

double CpuSeconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return now.tv_sec + now.tv_nsec / 1e9;
}

} // namespace

ReferenceTime TurboJpegAlone(const QString& root, const QString& out) {
  QTemporaryDir data;
  StandInApp app{FolderItem(data.path())};
  SetApp(&app);
  Volumes::Register(root);
  // Empties the output first, so only this call's files are flushed.
  QDir(out).removeRecursively();
  QDir().mkpath(out);
  ReferenceTime time;
  if (const auto device = iPod::CreateiPod(FolderItem(root)); device->Photos()) {
    const FolderHandle held = FolderHandle::Open(FolderItem(out));
    JpegCodec codec;
    QElapsedTimer timer;
    qint64 spent = 0;
    double cpu = 0;
    int number = 0;
    const auto& albums = device->Photos()->Albums();
    // Album 0 is skipped. A photo that appears in several of the remaining albums is encoded once
    // for each.
    for (std::size_t a = 1; a < albums.size(); ++a)
      for (const auto& image : albums[a]->Images()) {
        // Decoding happens before the timers start, so it is not measured.
        const auto picture = image->LargestFormat()->PictureFromFile();
        // An image with no readable picture is skipped and uses no number.
        if (!picture) continue;
        const QImage& pixels = picture->Image();
        const double cpuStart = CpuSeconds();
        timer.start();
        codec.EncodeBgrx(pixels.constBits(), pixels.width(), int(pixels.bytesPerLine()), pixels.height(),
                         nullptr);
        AtomicFile file(held, QStringLiteral("%1.jpg").arg(number++));
        file.Write(codec.Data(), codec.Size(), {});
        file.CommitInto(held);
        spent += timer.nsecsElapsed();
        cpu += CpuSeconds() - cpuStart;
      }
    const double cpuStart = CpuSeconds();
    timer.start();
    // The cheapest way to the disk where nobody else writes: one flush of the
    // whole file system.
    const int folder = ::open(QFile::encodeName(out).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) ::syncfs(folder), ::close(folder);
    // The sum of the per-photo intervals plus the flush, not the time elapsed since the start.
    time.WallSeconds = (spent + timer.nsecsElapsed()) / 1e9;
    time.CpuSeconds = cpu + CpuSeconds() - cpuStart;
  }
  Volumes::Unregister(root);
  SetApp(nullptr);
  return time;
}
