/*
 * Watches mounted volumes for the whole process through one shared state. The first AddObserver
 * makes the subject and the volume table, subscribes a private instance to the centre's mount and
 * unmount notifications, then announces each volume already mounted. After that, the centre's
 * handlers call Event_GotNotification on that instance, which records each mount and publishes it
 * as Connected, and publishes Disconnected only for keys the table still held.
 */
#include "MacVolumePlugAndPlay.h"

#include "Cooperative.h"
#include "DeviceEventData.h"
#include "Exceptions.h"
#include "Subject.h"
#include "VolumeNotificationCenter.h"

namespace {

// Raises RuntimeException naming the notification when the key is absent; a present key is
// returned with whatever value it holds.
QVariant UserInfoValue(const VolumeNotification& notification, const QString& key) {
  const auto found = notification.UserInfo.constFind(key);
  if (found == notification.UserInfo.constEnd())
    throw RuntimeException(
        QStringLiteral("%1: no \"%2\" in its user information").arg(notification.Name, key));
  return found.value();
}

} // namespace

MacVolumePlugAndPlay::MacVolumePlugAndPlay() = default;
MacVolumePlugAndPlay::~MacVolumePlugAndPlay() = default;

MacVolumePlugAndPlay::Shared& MacVolumePlugAndPlay::State() {
  // Lives until the program ends; never destroyed, so nothing of it outlives Qt by accident.
  static Shared* shared = new Shared;
  return *shared;
}

// mSubject and mVolumes are made together by AddObserver and dropped together by Reset, so a
// notification outside that span raises instead of touching null.
MacVolumePlugAndPlay::Shared& MacVolumePlugAndPlay::RegisteredState() {
  Shared& state = State();
  if (!state.mSubject || !state.mVolumes)
    throw NilObjectException(
        QStringLiteral("MacVolumePlugAndPlay: a notification before the first AddObserver"));
  return state;
}

void MacVolumePlugAndPlay::AddObserver(const std::shared_ptr<IObserver>& observer, const QString& eventName) {
  Shared& state = State();
  if (!state.mSubject) state.mSubject = std::make_shared<Subject>();
  if (!state.mVolumes) state.mVolumes = std::make_unique<QHash<QString, FolderItem>>();
  // Before any announcement, so the very first observer hears of the mounted volumes.
  state.mSubject->AddObserver(observer, eventName);
  // Once subscribed, a later observer only registers and is not told of volumes announced before
  // it.
  if (state.mWorkSpaceCenter) return;
  Subscribe();
  AnnounceMountedVolumes();
}

void MacVolumePlugAndPlay::Subscribe() {
  Shared& state = State();
  VolumeNotificationCenter* center = VolumeNotificationCenter::Workspace();
  if (!center)
    throw NilObjectException(QStringLiteral("MacVolumePlugAndPlay: the mount table cannot be watched"));
  state.mWorkSpaceCenter = center;
  // The methods that subscribe are static, so the handlers go to an instance owned by the shared
  // state; they hold its raw pointer, which stays valid until Reset drops it.
  state.mNotification = std::make_unique<MacVolumePlugAndPlay>();
  MacVolumePlugAndPlay* notification = state.mNotification.get();
  const auto handle = [notification](const VolumeNotification& n) { notification->Event_GotNotification(n); };
  center->AddObserver(handle, VolumeNotification::kDidMount);
  center->AddObserver(handle, VolumeNotification::kDidUnmount);
}

void MacVolumePlugAndPlay::AnnounceMountedVolumes() {
  Shared& state = State();
  // The table is read afresh on every pass: volumes may come and go while this gives way.
  for (qsizetype position = 0;; ++position) {
    // A failed read becomes an empty list and ends the loop; position indexes the fresh list on
    // each pass.
    const QList<VolumeInfo> volumes = VolumeNotificationCenter::ReadVolumes().value_or(QList<VolumeInfo>{});
    if (position >= volumes.size()) break;
    const FolderItem volume(volumes[position].MountPoint);
    // Keyed by absolute path, so announcing the same path again replaces its entry.
    state.mVolumes->insert(volume.AbsolutePath(), volume);
    state.mSubject->NotifyObservers(DeviceEventData::kConnected, DeviceEventData::FromFolderItem(volume));
    platform::Yield();
  }
}

void MacVolumePlugAndPlay::Reset() {
  Shared& state = State();
  // The centre goes first, taking its handlers with it, so none is left holding the instance freed
  // below.
  VolumeNotificationCenter::ResetWorkspace();
  state.mWorkSpaceCenter = nullptr;
  state.mNotification.reset();
  state.mVolumes.reset();
  state.mSubject.reset();
}

void MacVolumePlugAndPlay::Event_GotNotification(const VolumeNotification& notification) {
  if (notification.Name == VolumeNotification::kDidMount)
    VolumeMounted(notification);
  else if (notification.Name == VolumeNotification::kDidUnmount)
    VolumeUnmounted(notification);
}

void MacVolumePlugAndPlay::VolumeMounted(const VolumeNotification& notification) {
  const FolderItem volume =
      DeviceEventData::ToFolderItem(UserInfoValue(notification, VolumeNotification::kVolumeUrlKey));
  if (volume.IsNil())
    throw NilObjectException(QStringLiteral("%1: the volume is nil").arg(notification.Name));
  Shared& state = RegisteredState();
  state.mVolumes->insert(volume.AbsolutePath(), volume);
  state.mSubject->NotifyObservers(DeviceEventData::kConnected, DeviceEventData::FromFolderItem(volume));
}

void MacVolumePlugAndPlay::VolumeUnmounted(const VolumeNotification& notification) {
  // The key is the volume name with a colon appended: "Backup" becomes "Backup:".
  const QString key =
      DeviceEventData::ToText(UserInfoValue(notification, VolumeNotification::kVolumeLocalizedNameKey)) +
      QLatin1Char(':');
  Shared& state = RegisteredState();
  // A key never announced, or already withdrawn, removes nothing and is not published.
  if (state.mVolumes->remove(key) == 0) return;
  state.mSubject->NotifyObservers(DeviceEventData::kDisconnected, key);
}
