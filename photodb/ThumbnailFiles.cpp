#include "ThumbnailFiles.h"

#include "ArtworkStringMHOD.h"
#include "ImageList.h"
#include "LocalFileNames.h"
#include "MHODType2.h"
#include "iPodImage.h"
#include "iPodImageFormat.h"

#include <AppServices.h>
#include <Cooperative.h>
#include <DatabaseDevice.h>
#include <DeviceFiles.h>
#include <Exceptions.h>
#include <WindowThread.h>
#include <Path.h>
#include <QCoreApplication>
#include <QThread>
#include <ReadOnlyFile.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

struct ThumbnailFiles::File {
  enum class State { Absent, Copying, Ready, Failed };
  State state = State::Absent;
  QString name;                             // of the local copy: the cleaned device path
  FolderItem local;                         // the local copy, once Ready
  std::uint64_t reach = 0;                  // how much of the device file is read or copied at most
  std::weak_ptr<const ReadOnlyFile> opened; // the local copy, while anything reads it
  // The device file read in place, while anything reads it, and how far it was opened to read.
  std::weak_ptr<const ReadOnlyFile> inPlace;
  std::uint64_t inPlaceReach = 0;
  bool copiedOnly = false; // the device reads no file in place
  QString failure;
  int failureNumber = 0; // its errno
};

namespace {

constexpr int kWaitSliceMs = 1000;

std::atomic<std::uint64_t> gDeviceObjects{0};

} // namespace

ThumbnailFiles::ThumbnailFiles() : _ownFolder(QStringLiteral("own-%1").arg(++gDeviceObjects)) {}

std::uint64_t ThumbnailFiles::ReachOf(const iPodImageFormat& format) {
  return std::uint64_t{format.FileOffset()} + format.ImageSize();
}

void ThumbnailFiles::NoteReaches(ImageList& images) {
  // Renditions share their path records, so the walk keys by record and turns
  // each distinct one into a path once.
  QHash<const ArtworkStringMHOD*, std::uint64_t> byRecord;
  QHash<std::uint32_t, std::uint64_t> byFallback; // renditions without a path: by format id
  for (const auto& image : images.Images()) {
    if (!image) continue;
    for (const auto& element : image->FormatElements()) {
      if (!element) continue;
      const iPodImageFormat& format = element->ArtworkFormat();
      auto& reach =
          format.ChildElement() ? byRecord[format.ChildElement().get()] : byFallback[format.FormatId()];
      reach = std::max(reach, ReachOf(format));
    }
  }
  QHash<QString, std::uint64_t> reaches;
  const auto note = [&](const QString& path, std::uint64_t reach) {
    auto& known = reaches[path];
    known = std::max(known, reach);
  };
  for (auto it = byRecord.cbegin(); it != byRecord.cend(); ++it) {
    const QString text = it.key()->Data();
    note(text.startsWith(QLatin1Char(':')) ? text.mid(1) : text, it.value());
  }
  for (auto it = byFallback.cbegin(); it != byFallback.cend(); ++it)
    note(QStringLiteral("F%1_1.ithmb").arg(it.key()), it.value());
  const std::lock_guard lock(_mutex);
  _reaches = std::move(reaches);
}

// Where the copy of a thumbnail file goes in "Temp": the folder of its device,
// then the folder of the file's version where the device tells it (the copy
// any device object of that serial number may find there), else this device
// object's own folder, then its cleaned database path.
FolderItem ThumbnailFiles::LocalPathOf(const QString& serialNumber, const QString& name,
                                       const std::optional<DeviceFiles::FileStamp>& stamp) const {
  // Phones without a serial number have nothing that tells them apart.
  const bool shared = stamp && !serialNumber.isEmpty();
  const QString version = shared ? QStringLiteral("%1-%2").arg(stamp->Size).arg(stamp->Modified) : _ownFolder;
  return App().TempFolder().Child(LocalFileNames::ForSerialNumber(serialNumber)).Child(version).Child(name);
}

std::shared_ptr<ThumbnailFiles::File> ThumbnailFiles::FileOf(const iPodImageFormat& format) {
  const QString path = format.FilePath();
  {
    const std::lock_guard lock(_mutex);
    if (const auto it = _byPath.constFind(path); it != _byPath.cend()) return it.value();
  }
  // Cleaning the name gives way to other threads: never while the lock is held.
  const QString name = LocalFileNames::ForDeviceFile(path);
  const std::lock_guard lock(_mutex);
  auto& file = _byName[name];
  if (!file) {
    file = std::make_shared<File>();
    file->name = name;
  }
  // A rendition the database walk did not see reaches as far as it needs itself.
  file->reach = std::max({file->reach, _reaches.value(path), ReachOf(format)});
  _byPath.insert(path, file);
  return file;
}

void ThumbnailFiles::AwaitOther(std::unique_lock<std::mutex>& lock, const File& file) {
  if (platform::OnWindowThread()) {
    // The copier may be another fiber of this very thread: wait without blocking it.
    lock.unlock();
    platform::WaitUntil(
        [&] {
          const std::lock_guard check(_mutex);
          return file.state != File::State::Copying;
        },
        kWaitSliceMs);
    lock.lock();
    return;
  }
  _changed.wait_for(lock, std::chrono::milliseconds(kWaitSliceMs));
}

// Into its folders of "Temp" held open, readable by the user alone: whatever
// is put in place of any of them meanwhile, the copy lands nowhere else.
// The folder it went into, held.
FolderHandle ThumbnailFiles::Copy(const FolderItem& local, std::uint64_t reach,
                                  const iPodImageFormat& format) {
  const auto device = format.DeviceObject();
  const auto fileSystem = RequireObject(device->Files(), "mhni: no file system");
  const QString devicePath = format.DeviceFilePath();
  const FolderItem version = local.Parent();
  FolderHandle folder = App().TempFolderHandle().MakeFolder(version.Parent().Name(), Access::Private);
  if (folder) folder = folder.MakeFolder(version.Name(), Access::Private);
  if (!folder)
    throw IOException(
        QStringLiteral("Cannot make the folder \"%1\": %2").arg(version.NativePath(), qt_error_string(errno)),
        errno);
  fileSystem->CopyFileFromDevice(devicePath, folder, local.Name(), reach);
  return folder;
}

// The copy of the device file as the device holds it now: found where an
// earlier device object of the run copied that very version (and as far as
// these renditions reach), else made. A file that changes while it is copied
// leaves no copy that could pass for either version.
FolderItem ThumbnailFiles::Provide(const iPodImageFormat& format, const QString& name,
                                   std::uint64_t reach) const {
  const auto device = format.DeviceObject();
  const auto files = RequireObject(device->Files(), "mhni: no file system");
  const QString devicePath = format.DeviceFilePath();
  const auto stamp = files->StampOf(devicePath);
  const FolderItem local = LocalPathOf(device->SerialNumber(), name, stamp);
  if (stamp && local.Exists() && static_cast<std::uint64_t>(local.Length()) >= reach) return local;
  const FolderHandle folder = Copy(local, reach, format);
  if (stamp && files->StampOf(devicePath) != stamp) {
    folder.Remove(local.Name());
    throw IOException(QStringLiteral("\"%1\" changed on the device while it was being copied")
                          .arg(files->ShownPath(devicePath)));
  }
  return local;
}

std::shared_ptr<ThumbnailFiles::File> ThumbnailFiles::Ready(const iPodImageFormat& format) {
  const auto file = FileOf(format);
  // A fiber that waits for another caller's copy of a file waits for the
  // device all the same: its notice hears when that wait lasts.
  platform::NoticedWait waited(platform::WaitNotice::Device);
  std::unique_lock lock(_mutex);
  for (;;) {
    switch (file->state) {
    case File::State::Ready:
      // A copy removed behind our back (the temporary folder emptied) is made again.
      if (!file->opened.expired() || file->local.Exists()) return file;
      file->state = File::State::Absent;
      continue;
    case File::State::Failed:
      throw IOException(file->failure, file->failureNumber);
    case File::State::Copying:
      waited.Look();
      AwaitOther(lock, *file);
      continue;
    case File::State::Absent:
      break;
    }
    file->state = File::State::Copying;
    const QString name = file->name;
    const std::uint64_t reach = file->reach;
    lock.unlock();
    FolderItem local;
    try {
      local = Provide(format, name, reach);
    } catch (const RuntimeException& e) {
      Refuse(*file, e);
      throw;
    } catch (...) {
      // Cancelled, not failed: a later caller copies it.
      lock.lock();
      file->state = File::State::Absent;
      _changed.notify_all();
      throw;
    }
    lock.lock();
    file->local = local;
    file->state = File::State::Ready;
    _changed.notify_all();
  }
}

FolderItem ThumbnailFiles::LocalCopy(const iPodImageFormat& format) {
  return Ready(format)->local;
}

// A process that had no descriptor left fails for the moment only: a later
// caller tries again.
void ThumbnailFiles::Refuse(File& file, const RuntimeException& failure) {
  const std::lock_guard lock(_mutex);
  if (failure.ErrorNumber == EMFILE || failure.ErrorNumber == ENFILE) {
    if (file.state == File::State::Copying) file.state = File::State::Absent;
  } else {
    file.state = File::State::Failed;
    file.failure = failure.Message;
    file.failureNumber = failure.ErrorNumber;
  }
  _changed.notify_all();
}

// Null when the device reads no file in place. Two callers may open it at
// once; the first one kept is shared.
std::shared_ptr<const ReadOnlyFile> ThumbnailFiles::InPlace(const iPodImageFormat& format, File& file) {
  std::uint64_t reach = 0;
  {
    const std::lock_guard lock(_mutex);
    if (file.state == File::State::Failed) throw IOException(file.failure, file.failureNumber);
    if (file.copiedOnly) return nullptr;
    auto opened = file.inPlace.lock();
    if (opened && file.inPlaceReach >= file.reach) return opened;
    reach = file.reach;
  }
  std::shared_ptr<const ReadOnlyFile> opened;
  try {
    const auto files = RequireObject(format.DeviceObject()->Files(), "mhni: no file system");
    opened = files->OpenInPlace(format.DeviceFilePath(), reach);
  } catch (const RuntimeException& e) {
    Refuse(file, e);
    throw;
  }
  const std::lock_guard lock(_mutex);
  if (!opened) {
    file.copiedOnly = true;
    return nullptr;
  }
  if (auto kept = file.inPlace.lock(); kept && file.inPlaceReach >= reach) {
    // Closing what another caller's open made needless waits for the device too.
    platform::LetGo(std::move(opened));
    return kept;
  }
  file.inPlace = opened;
  file.inPlaceReach = reach;
  return opened;
}

std::shared_ptr<const ReadOnlyFile> ThumbnailFiles::Open(const iPodImageFormat& format) {
  if (auto opened = InPlace(format, *FileOf(format))) return opened;
  const auto file = Ready(format);
  const std::lock_guard lock(_mutex);
  auto opened = file->opened.lock();
  if (!opened) {
    opened = ReadOnlyFile::Open(file->local);
    file->opened = opened;
  }
  return opened;
}
