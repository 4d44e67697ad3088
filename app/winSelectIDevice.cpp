#include "winSelectIDevice.h"

#include "AnimatedToolbar.h"
#include "AppHelper.h"
#include "AppLog.h"
#include "AppPictures.h"
#include "AppServices.h"
#include "CancellationScope.h"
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

#include <ErrorWords.h>
#include <cerrno>
#include <optional>

const QString winSelectIDevice::SupportedPhoneVersion = QStringLiteral("4.3");
const QString winSelectIDevice::SupportedMountedVersion = QStringLiteral("1.3");
const QString winSelectIDevice::DisconnectedText = QStringLiteral("The device was disconnected.");
const QString winSelectIDevice::UnreadableText = QStringLiteral("The device could not be read: ");

// One load of a chosen device, and why it was left behind, if it was.
struct winSelectIDevice::Load {
  explicit Load(ChosenDevice chosen) : Chosen(std::move(chosen)) {}
  platform::Lifetime Life;
  ChosenDevice Chosen;
  LeftBehind Why = LeftBehind::No;
};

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

// The Next button turns while a load works, and is put back at rest on every
// way out of it, a failure or the load being left behind included.
class NextAtRest {
public:
  explicit NextAtRest(ToolItem* button) : _button(button) {
    AnimatedToolbar::StartAnimation(button, QStringLiteral("Loading"), QString());
  }
  ~NextAtRest() { Rest(); }
  NextAtRest(const NextAtRest&) = delete;
  NextAtRest& operator=(const NextAtRest&) = delete;
  void Rest() {
    if (_button && AnimatedToolbar::TimerOf(_button.data()))
      AnimatedToolbar::StopAnimation(_button.data(), QStringLiteral("Next"), QString());
  }

private:
  QPointer<ToolItem> _button;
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
    iPhoneConnectionListener::AddObserver(_observer, DeviceEventData::kNotAnswering);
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
    EndLoadOfAnUnlistedDevice();
  }
}

// A phone listed as not answering keeps its row, and its place, once it answers.
void winSelectIDevice::HandleiPhoneConnection(const QString& eventName, const QVariant& data) {
  if (eventName == DeviceEventData::kConnected) {
    const auto phone =
        RequireObject(iPhone::FromVariant(data), "winSelectIDevice: a connection without a phone");
    const QString name = iDeviceSourceList::PhoneName(*phone);
    if (!_listbox1->Answered(data, name))
      _listbox1->AddDevice(name, AppPictures::DeviceIcon(QStringLiteral("iphone1")), data);
  } else if (eventName == DeviceEventData::kNotAnswering) {
    _listbox1->AddNotAnswering(AppPictures::DeviceIcon(QStringLiteral("iphone1")), data);
  } else if (eventName == DeviceEventData::kDisconnected) {
    _listbox1->RemoveDevice(data);
    EndLoadOfAnUnlistedDevice();
  }
}

std::shared_ptr<::Toolbar> winSelectIDevice::Toolbar() {
  return std::make_shared<winSelectIDeviceToolbar>();
}

void winSelectIDevice::ToolbarAction(MainWindowFWSToolbar*, ToolItem* item) {
  if (!item) return;
  if (item->Name() == QLatin1String("ToolItem2")) return LeaveLoadBehind(LeftBehind::Search);
  if (item->Name() != QLatin1String("tbrNext")) return;
  if (_listbox1->ListIndex() < 0) {
    App().MsgBox(QStringLiteral("Please select a device"));
    return;
  }
  if (_load) {
    // Next again on the device being loaded goes on waiting for it.
    if (_listbox1->Selected().Same(_load->Chosen)) return;
    // The thread, woken inside the closed load, runs again once it has left it.
    LeaveLoadBehind(LeftBehind::AnotherChosen);
  }
  mToolbutton = item;
  AnimatedToolbar::AddAnimation(item, AppPictures::ProgressWheel(),
                                AppPictures::Named(QStringLiteral("rightarrow")));
  _thread1.Run();
}

void winSelectIDevice::LeaveLoadBehind(LeftBehind why) {
  if (!_load) return;
  const std::shared_ptr<Load> load = std::move(_load);
  load->Why = why;
  load->Life.Close();
}

void winSelectIDevice::EndLoadOfAnUnlistedDevice() {
  if (_load && !_listbox1->Lists(_load->Chosen)) LeaveLoadBehind(LeftBehind::Gone);
}

void winSelectIDevice::Thread1_Run() {
  // Taken before any wait: rows may come, go and move while the device is
  // waited for, and the chosen one is found again by what it stands for.
  const auto load = std::make_shared<Load>(_listbox1->Selected());
  if (load->Chosen.IsNil()) return;
  NextAtRest next(mToolbutton.data());
  // Ended before anything is told: no box about the device stands over a
  // line that says the device is not answering.
  std::optional<NotAnsweringLine::Watch> notAnswering(std::in_place, _notAnswering);
  _load = load;
  Loaded loaded;
  bool leftBehind = false;
  try {
    const platform::CancellationScope inside(load->Life);
    loaded = LoadChosen(load->Chosen);
  } catch (const FiberCancelled&) {
    // Only a load that this page left behind ends here; the page closing, or
    // the thread killed, ends the thread.
    if (load->Why == LeftBehind::No || Life().IsClosing()) throw;
    leftBehind = true;
  }
  if (_load == load) _load.reset();
  notAnswering.reset();
  next.Rest();
  if (leftBehind) {
    // Another device chosen, or Search: the user has gone on.
    if (load->Why == LeftBehind::Gone) App().MsgBox(DisconnectedText);
    return;
  }
  if (!loaded.Device) return TellFailure(load->Chosen, loaded);
  // Unplugged while it loaded: what it read ended at the unplugging, and a
  // summary of that would tell a damaged database and copy nothing.
  if (!loaded.Attached) return App().MsgBox(DisconnectedText);
  miPod = std::move(loaded.Device);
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
    page->OfferBack();
    page->HelperWindowFWS::Show(true);
  }
}

// A volume that nothing tells from another is not read; the user is told why,
// and what would let it be, outside the catch (the box waits). Whether the
// device is still attached is asked once the load has ended, still inside it:
// a phone is asked of the library, which knows that it left before the
// watcher's notice of it may have come.
winSelectIDevice::Loaded winSelectIDevice::LoadChosen(const ChosenDevice& chosen) {
  Loaded loaded;
  try {
    loaded.Device = iDeviceSourceList::Load(chosen);
  } catch (const UnidentifiedVolume& e) {
    loaded.Unidentified = e.Message;
  } catch (const RuntimeException& e) {
    loaded.Failure = e.Message;
    loaded.Error = e.ErrorNumber;
  } catch (const std::exception& e) {
    loaded.Failure = QString::fromUtf8(e.what());
    loaded.Error = kNotOurWords;
  }
  loaded.Attached = (!loaded.Device || DevicePresence::IsAttached(*loaded.Device)) &&
                    DevicePresence::IsStillAttached(chosen);
  return loaded;
}

// Told from what is true once the wait has ended: a device no longer listed or
// no longer attached went, whatever its read failed with on the way.
void winSelectIDevice::TellFailure(const ChosenDevice& chosen, const Loaded& loaded) {
  if (!_listbox1->Lists(chosen) || !loaded.Attached) return App().MsgBox(DisconnectedText);
  if (!loaded.Unidentified.isEmpty()) return App().MsgBox(loaded.Unidentified);
  AppLog::Log(UnreadableText + loaded.Failure);
  App().MsgBox(FailureText(loaded.Failure, loaded.Error));
}

// The failure's own words where they are the program's; where they are the
// system's (the failure carries its error number), a sentence of what that
// means for the user. The log has the failure as it came.
QString winSelectIDevice::FailureText(const QString& failure, int error) {
  switch (error) {
  case 0:
    return UnreadableText + failure;
  case ENOENT:
  case ENOTDIR:
  case ESTALE:
    return UnreadableText + QStringLiteral("its files are gone.");
  case ENODEV:
  case ENXIO:
    return DisconnectedText;
  case EACCES:
  case EPERM:
    return UnreadableText + QStringLiteral("this user may not read its files.");
  case EMFILE:
  case ENFILE:
    return UnreadableText + platform::ErrorWords(error) + QStringLiteral(".");
  default:
    return QStringLiteral("The device could not be read (see the log).");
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
