#include "winSelectIDevice.h"

#include "AnimatedToolbar.h"
#include "AppHelper.h"
#include "AppPictures.h"
#include "AppServices.h"
#include "DeviceEventData.h"
#include "DevicePresence.h"
#include "Exceptions.h"
#include "IDeviceInfo.h"
#include "MacVolumePlugAndPlay.h"
#include "NotAnsweringLine.h"
#include "StandardFileSystem.h"
#include "SystemInformation.h"
#include "UnidentifiedVolume.h"
#include "iDeviceSourceList.h"
#include "iPhone.h"
#include "iPhoneConnectionListener.h"
#include "iPhoneFileSystem.h"
#include "iPod.h"
#include "iPodConnectionListener.h"
#include "winBasic.h"
#include "winNotCompatible.h"
#include "winSelectIDeviceToolbar.h"

const QString winSelectIDevice::SupportedPhoneVersion = QStringLiteral("4.3");
const QString winSelectIDevice::SupportedMountedVersion = QStringLiteral("1.3");

namespace {

// The volume listener: made by the first page that opens, kept for the run.
std::shared_ptr<iPodConnectionListener>& VolumeListener() {
  static std::shared_ptr<iPodConnectionListener> listener;
  return listener;
}

class PageObserver : public IObserver {
public:
  explicit PageObserver(winSelectIDevice* page) : _page(page) {}
  bool Notify(const std::shared_ptr<Subject>& subject, const QString& eventName,
              const QVariant& data) override {
    return _page ? _page->Notify(subject, eventName, data) : false;
  }

private:
  QPointer<winSelectIDevice> _page;
};

// The leading number of a version part, as the old numbering read it.
std::int64_t Val(const QString& text) {
  const QString trimmed = text.trimmed();
  qsizetype end = 0;
  if (end < trimmed.size() && (trimmed[end] == u'-' || trimmed[end] == u'+')) ++end;
  while (end < trimmed.size() && trimmed[end].isDigit() && end < 12)
    ++end;
  return trimmed.left(end).toLongLong();
}

} // namespace

winSelectIDevice::winSelectIDevice(QWidget* parent)
    : HelperWindowFWS(parent), _listbox1(new iDeviceSourceList(this)),
      _observer(std::make_shared<PageObserver>(this)) {
  resize(326, 381);
  _listbox1->setGeometry(0, 0, 326, 381);
  LockToEdges(_listbox1, AnchoredLayout::All);
  _notAnswering = new NotAnsweringLine(this);
  LockToEdges(_notAnswering, AnchoredLayout::Left | AnchoredLayout::Right | AnchoredLayout::Bottom);
  _thread1.OnRun = [this] { Thread1_Run(); };
}

winSelectIDevice::~winSelectIDevice() = default;

void winSelectIDevice::ResetWatching() {
  VolumeListener().reset();
}

void winSelectIDevice::Event_Open() {
  auto& listener = VolumeListener();
  if (!listener) listener = std::make_shared<iPodConnectionListener>();
  listener->AddObserver(_observer, DeviceEventData::kConnected);
  listener->AddObserver(_observer, DeviceEventData::kDisconnected);
  // The first registration announces the volumes already mounted, so they are
  // listed during these calls.
  MacVolumePlugAndPlay::AddObserver(listener, DeviceEventData::kConnected);
  MacVolumePlugAndPlay::AddObserver(listener, DeviceEventData::kDisconnected);
  if (SystemInformation::MacOSVersionGeneral() != QLatin1String("10.4")) {
    iPhoneConnectionListener::AddObserver(_observer, DeviceEventData::kConnected);
    iPhoneConnectionListener::AddObserver(_observer, DeviceEventData::kDisconnected);
  }
}

bool winSelectIDevice::Notify(const std::shared_ptr<Subject>& subject, const QString& eventName,
                              const QVariant& data) {
  if (dynamic_cast<iPodConnectionListener*>(subject.get()))
    HandleiPodConnection(eventName, data);
  else if (dynamic_cast<iPhoneConnectionListener*>(subject.get()))
    HandleiPhoneConnection(eventName, data);
  return false;
}

void winSelectIDevice::HandleiPodConnection(const QString& eventName, const QVariant& data) {
  if (eventName == DeviceEventData::kConnected) {
    const FolderItem folder = DeviceEventData::ToFolderItem(data);
    _listbox1->AddDevice(GetVolumeName(folder), AppPictures::DeviceIcon(QStringLiteral("ipod1")),
                         folder.AbsolutePath(), folder.NativePath());
  } else if (eventName == DeviceEventData::kDisconnected) {
    _listbox1->RemoveDevice(DeviceEventData::ToText(data));
  }
}

void winSelectIDevice::HandleiPhoneConnection(const QString& eventName, const QVariant& data) {
  if (eventName == DeviceEventData::kConnected) {
    const auto phone =
        RequireObject(iPhone::FromVariant(data), "winSelectIDevice: a connection without a phone");
    _listbox1->AddDevice(phone->DeviceName(), AppPictures::DeviceIcon(QStringLiteral("iphone1")), data);
  } else if (eventName == DeviceEventData::kDisconnected) {
    _listbox1->RemoveDevice(data);
  }
}

std::shared_ptr<::Toolbar> winSelectIDevice::Toolbar() {
  return std::make_shared<winSelectIDeviceToolbar>();
}

void winSelectIDevice::ToolbarAction(MainWindowFWSToolbar*, ToolItem* item) {
  if (!item || item->Name() != QLatin1String("tbrNext")) return;
  if (_listbox1->ListIndex() < 0) {
    App().MsgBox(QStringLiteral("Please select a device"));
    return;
  }
  mToolbutton = item;
  AnimatedToolbar::AddAnimation(item, AppPictures::ProgressWheel(),
                                AppPictures::Named(QStringLiteral("rightarrow")));
  _thread1.Run();
}

void winSelectIDevice::Thread1_Run() {
  const NotAnsweringLine::Watch notAnswering(_notAnswering);
  AnimatedToolbar::StartAnimation(mToolbutton.data(), QStringLiteral("Loading"), QString());
  // A volume that nothing tells from another is not read; the user is told
  // why, and what would let it be, outside the catch (the box waits).
  QString unidentified;
  try {
    miPod = _listbox1->SelectediPod();
  } catch (const UnidentifiedVolume& e) {
    unidentified = e.Message;
  }
  AnimatedToolbar::StopAnimation(mToolbutton.data(), QStringLiteral("Next"), QString());
  if (!unidentified.isEmpty()) return App().MsgBox(unidentified);
  RequireObject(miPod, "winSelectIDevice: no device selected");
  // Unplugged while it loaded: what it read ended at the unplugging, and a
  // summary of that would tell a damaged database and copy nothing.
  if (!DevicePresence::IsAttached(*miPod)) {
    miPod.reset();
    return App().MsgBox(QStringLiteral("The device was disconnected."));
  }
  const auto info = RequireObject(miPod->DeviceInfo(), "winSelectIDevice: no device information");
  const QString version = info->Version();
  // A mounted iPod always reports "1", so it passes in practice.
  const bool mounted = std::dynamic_pointer_cast<iPhoneFileSystem>(miPod->FileSystem()) == nullptr;
  const QString subject = mounted ? QStringLiteral("iPod") : QStringLiteral("iPhone");
  const QString supported = mounted ? SupportedMountedVersion : SupportedPhoneVersion;
  if (IsVersion1LessThanOrEqual(version, supported)) {
    auto* page = new winBasic();
    page->Show(miPod);
  } else {
    auto* page = new winNotCompatible(subject, supported, version);
    page->HelperWindowFWS::Show(true);
  }
}

QString winSelectIDevice::GetVolumeName(const FolderItem& folder) {
  return StandardFileSystem::VolumeNameOf(folder);
}

bool winSelectIDevice::IsVersion1LessThanOrEqual(const QString& version1, const QString& version2) {
  return AppHelper::IsVersion1LessThanOrEqual(version1, version2);
}

std::int32_t winSelectIDevice::VersionStringToVersionNumberOld(const QString& version) {
  const QStringList parts = version.split(u'.');
  if (version.isEmpty()) return 0;
  static constexpr std::int64_t kWeights[] = {1000000, 10000, 100, 1};
  std::int32_t result = 0;
  for (qsizetype i = 0; i < parts.size() && i < 4; ++i)
    result = static_cast<std::int32_t>(static_cast<std::int64_t>(result) + Val(parts[i]) * kWeights[i]);
  return result;
}
