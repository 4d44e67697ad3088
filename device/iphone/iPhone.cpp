#include "iPhone.h"

#include "ConnectEventArgs.h"
#include "iPhoneFile.h"
#include "iPhoneFileSystem.h"

#include <AppServices.h>
#include <Cooperative.h>
#include <Exceptions.h>
#include <MobileDevice.h>
#include <QStringList>
#include <iPod.h>

namespace {
const QString kAfc = QStringLiteral("com.apple.afc");
const QString kAfc2 = QStringLiteral("com.apple.afc2");
constexpr int kValuePauseMs = 100;

} // namespace

// The pause the phone wants between two of its values, ours and no wait for
// the phone. It is made off the window's thread; once the quit has begun that
// thread is refused it, and the connection ends there.
void iPhone::PauseBetweenValues() {
  {
    const AppGatePass pass;
    App().SleepCurrentThread(kValuePauseMs);
  }
  SignOfWork();
}

QString iPhone::Value(const QString& key) {
  return Answered(MobileDevice::AMDeviceCopyValue(_deviceHandle, 0, key));
}

iPhone::iPhone(std::int32_t deviceHandle, FileSystemAccess access)
    : iPhone(deviceHandle, access, NotYetConnected{}) {
  FirstConnection();
}

iPhone::iPhone(std::int32_t deviceHandle, FileSystemAccess access, NotYetConnected)
    : _access(access), _deviceHandle(deviceHandle), _lane(std::make_shared<platform::DeviceLane>()) {}

void iPhone::FirstConnection() {
  ConnectToDevice();
  _isConnecting = false;
}

void iPhone::SignOfWork() {
  _lastSign.store(platform::Milliseconds(), std::memory_order_release);
}

// Nothing is closed here: the last owner may let go after the library is gone.
iPhone::~iPhone() = default;

bool iPhone::ConnectToDevice() {
  _isConnecting = true;
  SignOfWork();
  // A second connection must not leave the first one open on the phone.
  CloseConnection();
  if (Answered(MobileDevice::AMDeviceConnect(_deviceHandle)) != 0) return false;
  if (Answered(MobileDevice::AMDeviceIsPaired(_deviceHandle)) == 0) return false;
  if (Answered(MobileDevice::AMDeviceValidatePairing(_deviceHandle)) != 0) return false;
  // Only 1 means the session was refused; other answers still give the values.
  if (Answered(MobileDevice::AMDeviceStartSession(_deviceHandle)) == 1) return false;
  _uuid =
      MobileDevice::CFStringRefToString(Answered(MobileDevice::AMDeviceCopyDeviceIdentifier(_deviceHandle)));
  _firmwareVersion = Value(QStringLiteral("FirmwareVersion"));
  PauseBetweenValues();
  _productVersion = Value(QStringLiteral("ProductVersion"));
  PauseBetweenValues();
  _serialNumber = Value(QStringLiteral("SerialNumber"));
  PauseBetweenValues();
  _deviceName = Value(QStringLiteral("DeviceName"));
  // A phone without a name is listed by its kind.
  if (_deviceName.trimmed().isEmpty()) _deviceClass = Value(QStringLiteral("DeviceClass"));
  std::int32_t service = 0;
  if (!StartFileService(service)) return false;
  std::int32_t connection = 0;
  if (Answered(MobileDevice::AFCConnectionOpen(service, 0, connection)) != 0) return false;
  // Only an open connection is kept: a service handle is never closed as one.
  _afcHandle = connection;
  _isConnected = true;
  _isConnecting = false;
  return true;
}

bool iPhone::StartFileService(std::int32_t& serviceHandle) {
  if (_access == FullAccessFirst &&
      Answered(MobileDevice::AMDeviceStartService(_deviceHandle, kAfc2, serviceHandle, 0)) == 0)
    return true;
  if (_access == MediaAccess || _access == FullAccessFirst)
    return Answered(MobileDevice::AMDeviceStartService(_deviceHandle, kAfc, serviceHandle, 0)) == 0;
  return true; // other modes start no service
}

// The connection counts as closed before the phone is asked: a close that
// waits for a phone that does not answer leaves nothing that looks open.
void iPhone::CloseConnection() {
  std::int32_t connection = _afcHandle.exchange(0);
  if (connection == 0) return;
  _isConnected = false;
  MobileDevice::AFCConnectionClose(connection);
}

bool iPhone::StillAttached() const {
  if (!_isConnected) return false;
  // None once the phone has left; another phone's identifier where its handle was given again.
  const std::intptr_t identifier = MobileDevice::AMDeviceCopyDeviceIdentifier(_deviceHandle);
  if (identifier == 0 || identifier == -1) return false;
  return MobileDevice::CFStringRefToString(identifier) == _uuid;
}

QString iPhone::FullPath(const QString& base, const QString& path) const {
  const QString from = base.isEmpty() ? QStringLiteral("/") : base;
  const QString to = path.isEmpty() ? QStringLiteral("/") : path;
  const QString joined = to.startsWith(QLatin1Char('/')) ? to : from + QLatin1Char('/') + to;
  QStringList kept;
  for (const QString& part : joined.split(QLatin1Char('/'))) {
    if (part.isEmpty() || part == QLatin1String(".")) continue;
    if (part == QLatin1String("..")) {
      if (!kept.isEmpty()) kept.removeLast();
      continue;
    }
    kept << part;
    platform::Yield();
  }
  return QLatin1Char('/') + kept.join(QLatin1Char('/'));
}

std::optional<iPhoneFileInfo> iPhone::GetFileInfo(const QString& path) {
  return iPhoneFile::GetFileInfo(shared_from_this(), path);
}

bool iPhone::ItemExists(const QString& path) {
  return GetFileInfo(path).has_value();
}

bool iPhone::Exists(const QString& path) {
  return GetFileInfo(path).has_value();
}

bool iPhone::IsDirectory(const QString& path) {
  const auto info = GetFileInfo(path);
  if (!info) throw NilObjectException(QStringLiteral("iPhone: no file information for \"%1\"").arg(path));
  return info->Type == iPhoneFile::Directory;
}

void iPhone::OnConnect(const ConnectEventArgs&) {}

void iPhone::OnDisconnect(const ConnectEventArgs&) {
  _isConnected = false;
}

std::shared_ptr<iPod> iPhone::ConvertToiPod() {
  auto fileSystem = std::make_shared<iPhoneFileSystem>(
      shared_from_this(), QStringLiteral("iPhone"), QStringLiteral("iTunes_Control/iTunes/"),
      QStringLiteral("iTunes_Control/"), QStringLiteral("iTunes_Control/Artwork/"),
      QStringLiteral("Photos/"));
  fileSystem->ParseDBFilesLocally(true);
  return iPod::Make(fileSystem);
}

bool iPhone::IsMobileDeviceDllAvailable() {
  const FolderItem library = MobileDevice::GetMobileDeviceDllPathInfo();
  return library && library.Exists();
}

QVariant iPhone::ToVariant(const std::shared_ptr<iPhone>& phone) {
  // Observers compare event data as text: each phone object has a text of its own.
  static const bool registered =
      QMetaType::registerConverter<std::shared_ptr<iPhone>, QString>([](const std::shared_ptr<iPhone>& p) {
        return QStringLiteral("iPhone@%1").arg(reinterpret_cast<quintptr>(p.get()), 0, 16);
      });
  Q_UNUSED(registered);
  return QVariant::fromValue(phone);
}

std::shared_ptr<iPhone> iPhone::FromVariant(const QVariant& data) {
  if (!data.canConvert<std::shared_ptr<iPhone>>()) return nullptr;
  return data.value<std::shared_ptr<iPhone>>();
}
