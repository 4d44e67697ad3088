/*
 * Presents one phone as a device file system rooted at "/", turning database and folder paths into
 * device paths and asking the phone for existence, facts, contents and copies. Existence checks,
 * facts and reads go through AskPhone, which runs them on the phone's lane away from the window
 * thread, after OnPhone has collapsed repeated slashes. A file system made without a phone serves
 * as a template: GetAllDevices clones it once for each phone the connection listener holds, first
 * subscribing and waiting when nobody is listening. Copies to the device run on the calling thread
 * and report progress through a callback that reaches this object only while it lives.
 */
#include "iPhoneFileSystem.h"

#include "iPhoneConnectionListener.h"
#include "iPhoneDeviceInfo.h"
#include "iPhoneFile.h"

#include <AppServices.h>
#include <Cooperative.h>
#include <Exceptions.h>
#include <QRegularExpression>
#include <Thread.h>
#include <WindowThread.h>

namespace {
const QString kRoot = QStringLiteral("/");
// Forty waits of 100 ms give phones about four seconds to arrive and connect before the list is
// read.
constexpr int kListenWaits = 40;
constexpr int kListenWaitMs = 100;
} // namespace

iPhoneFileSystem::iPhoneFileSystem() : DeviceFileSystem({}, {}, {}, {}, {}) {
  DriveLetter = kRoot;
}

iPhoneFileSystem::iPhoneFileSystem(QString name, QString iTunesFolder, QString iPodControlFolder,
                                   QString artworkFolder, QString photoFolder)
    : DeviceFileSystem(std::move(name), std::move(iTunesFolder), std::move(iPodControlFolder),
                       std::move(artworkFolder), std::move(photoFolder)) {
  DriveLetter = kRoot;
}

iPhoneFileSystem::iPhoneFileSystem(std::shared_ptr<iPhone> phone, QString name, QString iTunesFolder,
                                   QString iPodControlFolder, QString artworkFolder, QString photoFolder)
    : iPhoneFileSystem(std::move(name), std::move(iTunesFolder), std::move(iPodControlFolder),
                       std::move(artworkFolder), std::move(photoFolder)) {
  _phone = std::move(phone);
}

std::shared_ptr<iPhone> iPhoneFileSystem::RequirePhone() const {
  return RequireObject(_phone, "iPhoneFileSystem: no phone");
}

// The copy is handed to DeviceFileSystem::Clone to fill in, then shares the same phone pointer,
// and so the same lane.
std::shared_ptr<iPhoneFileSystem> iPhoneFileSystem::Clone() const {
  auto copy = std::make_shared<iPhoneFileSystem>();
  DeviceFileSystem::Clone(*copy);
  copy->Phone(_phone);
  return copy;
}

QString iPhoneFileSystem::CombinePath(const QString& first, const QString& second) const {
  return JoinPath(first, second, kRoot);
}

// With DriveLetter "/", folder "Music" gives "//Music"; OnPhone later collapses it to "/Music".
QString iPhoneFileSystem::iTunesFolderPath() const {
  return DriveLetter + kRoot + _iTunesFolderPath;
}

// ":a:b" becomes "/a/b", and with the root prefixed "///a/b", which OnPhone reduces to "/a/b".
QString iPhoneFileSystem::iPodPathToFileSystemPath(const QString& databasePath, bool withRoot) const {
  QString converted = databasePath;
  converted.replace(QLatin1Char(':'), QLatin1Char('/'));
  return withRoot ? DriveLetter + kRoot + converted : converted;
}

// "//a///b" reaches the phone as "/a/b"; single slashes are kept.
QString iPhoneFileSystem::OnPhone(const QString& devicePath) {
  static const QRegularExpression repeated(QStringLiteral("/{2,}"));
  return QString(devicePath).replace(repeated, kRoot);
}

// Each call that asks the phone owns what it uses: on a fiber it runs on the
// phone's lane, which a closed fiber leaves behind with a phone that does not
// answer. Calls of several pages to one phone are made one after the other:
// one the phone holds keeps the phone's one thread, and the calls behind it
// wait, told as the device not answering.
template <class F> auto iPhoneFileSystem::AskPhone(F call) const {
  // The lambda holds its own reference, so the phone lives while the call runs even if this file
  // system drops it; the lane is read before the pointer is moved.
  std::shared_ptr<iPhone> phone = RequirePhone();
  const std::shared_ptr<platform::DeviceLane> lane = phone->Lane();
  return platform::OffWindowThread(
      *lane, [phone = std::move(phone), call = std::move(call)]() mutable { return call(*phone); });
}

// The phone's file service answers a failure as "no such file": "not there" is
// believed only while the phone still answers for its root folder.
bool iPhoneFileSystem::FileExists(const QString& devicePath) {
  // Only a false answer costs a second call on the lane, asking for the root.
  const bool exists =
      AskPhone([path = OnPhone(devicePath)](iPhone& phone) { return phone.ItemExists(path); });
  if (!exists && !Answers())
    throw IOException(QStringLiteral("Cannot read \"%1\": the phone does not answer.").arg(devicePath));
  return exists;
}

bool iPhoneFileSystem::Answers() {
  return AskPhone([](iPhone& phone) { return phone.ItemExists(kRoot); });
}

DeviceFiles::FileBytes iPhoneFileSystem::ReadIntoMemory(const QString& devicePath, std::uint64_t maxLength) {
  // The whole file is read before it is cut: a 10-byte file with maxLength 4 keeps its first 4
  // bytes.
  QByteArray bytes = ReadFileFromDevice(devicePath);
  if (static_cast<std::uint64_t>(bytes.size()) > maxLength) bytes.truncate(static_cast<qsizetype>(maxLength));
  auto owner = std::make_shared<const QByteArray>(std::move(bytes));
  // One block of the heap: it goes back whole, never piecemeal.
  return {*owner, owner, nullptr};
}

QString iPhoneFileSystem::NotRegularFile(const QString& devicePath) {
  // Gives an empty text for a regular file and the IOException's message otherwise; other
  // exceptions reach the caller.
  return AskPhone([path = OnPhone(devicePath)](iPhone& phone) -> QString {
    try {
      phone.RequireRegularFile(path);
      return {};
    } catch (const IOException& e) {
      return e.Message;
    }
  });
}

std::optional<DeviceFiles::FileStamp> iPhoneFileSystem::StampOf(const QString& devicePath) {
  const auto info = AskPhone([path = OnPhone(devicePath)](iPhone& phone) { return phone.GetFileInfo(path); });
  // Directories, links, files without st_mtime and negative sizes give no stamp.
  if (!info || info->Type != iPhoneFile::Regular || !info->Modified || info->Size < 0) return std::nullopt;
  return FileStamp{static_cast<std::uint64_t>(info->Size), *info->Modified};
}

std::uint64_t iPhoneFileSystem::GetFileLength(const QString& devicePath) {
  const auto info = AskPhone([path = OnPhone(devicePath)](iPhone& phone) { return phone.GetFileInfo(path); });
  if (!info)
    throw NilObjectException(
        QStringLiteral("iPhoneFileSystem: no file information for \"%1\"").arg(devicePath));
  // A negative reported size is read as 0; missing facts throw instead.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(info->Size, 0));
}

void iPhoneFileSystem::CopyFileFromDevice(const QString& devicePath, const FolderHandle& folder,
                                          const QString& name, std::uint64_t maxLength) {
  AskPhone([path = OnPhone(devicePath), folder, name, maxLength](iPhone& phone) {
    phone.CopyFileFromDevice(path, folder, name, maxLength);
  });
}

QByteArray iPhoneFileSystem::ReadFileFromDevice(const QString& devicePath) {
  return AskPhone([path = OnPhone(devicePath)](iPhone& phone) { return phone.ReadFileFromDevice(path); });
}

void iPhoneFileSystem::CopyFileToDevice(const FolderItem& localFile, const QString& devicePath) {
  iPhone& phone = *RequirePhone();
  // The phone reports through this file system from now on, later copies included.
  std::weak_ptr<DeviceFileSystem> self = weak_from_this();
  // The weak reference neither keeps this file system alive nor reaches it once it is destroyed;
  // the assignment replaces any earlier callback on the phone.
  phone.FileCopyProgress = [self](std::uint64_t copied, std::uint64_t total) {
    if (auto fileSystem = std::static_pointer_cast<iPhoneFileSystem>(self.lock()))
      fileSystem->_phone_FileCopyProgress(copied, total);
  };
  phone.CopyFileToDevice(localFile, devicePath);
}

void iPhoneFileSystem::_phone_FileCopyProgress(std::uint64_t copied, std::uint64_t total) {
  if (FileCopyProgress) FileCopyProgress(copied, total);
}

std::shared_ptr<platform::DeviceLane> iPhoneFileSystem::Lane() const {
  return _phone ? _phone->Lane() : nullptr;
}

QString iPhoneFileSystem::DeviceName() {
  return RequirePhone()->DeviceName();
}

std::shared_ptr<IDeviceInfo> iPhoneFileSystem::QueryDeviceInfo(const std::shared_ptr<::iPod>&) {
  // The iPod argument is ignored; without a phone the iPhoneDeviceInfo constructor throws.
  return std::make_shared<iPhoneDeviceInfo>(_phone);
}

std::vector<std::shared_ptr<DeviceFileSystem>> iPhoneFileSystem::GetAllDevices() {
  std::vector<std::shared_ptr<DeviceFileSystem>> devices;
  bool startedHere = false;
  // The subscription is made and waited for only when nobody is listening, and it is dropped at
  // the end only if this call made it.
  if (!iPhoneConnectionListener::IsListening()) {
    // The waits below sleep the current thread, so a framework thread is required before
    // subscribing.
    if (!Thread::Current())
      throw NilObjectException(
          QStringLiteral("iPhoneFileSystem::GetAllDevices: waiting needs a framework thread"));
    iPhoneConnectionListener::ListenForEvents(iPhone::MediaAccess);
    startedHere = true;
    for (int i = 0; i < kListenWaits; ++i) {
      App().SleepCurrentThread(kListenWaitMs);
      platform::Yield();
    }
  }
  const auto& phones = iPhoneConnectionListener::Connections();
  for (std::size_t i = 0; i < phones.size(); ++i) {
    auto copy = Clone();
    copy->Phone(phones[i]);
    devices.push_back(copy);
    platform::Yield();
  }
  if (startedHere) iPhoneConnectionListener::StopListeningForEvents();
  return devices;
}
