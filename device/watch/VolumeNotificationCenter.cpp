#include "VolumeNotificationCenter.h"

#include "DeviceEventData.h"
#include "MountTable.h"
#include "UncaughtExceptions.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

namespace {

QPointer<VolumeNotificationCenter>& SharedCenter() {
  static QPointer<VolumeNotificationCenter> center;
  return center;
}

VolumeNotificationCenter::VolumeSource& SharedSource() {
  static VolumeNotificationCenter::VolumeSource source;
  return source;
}

std::optional<QList<VolumeInfo>> KernelVolumes() {
  const VolumeListing listing = Volumes::Current();
  // A live system always has "/" mounted: an empty table is a failed read, and
  // taking it at its word would announce every volume as gone.
  if (listing.Mounts.Entries.isEmpty()) return std::nullopt;
  return listing.Volumes;
}

VolumeNotification Unmounted(const VolumeInfo& volume) {
  return {VolumeNotification::kDidUnmount, {{VolumeNotification::kVolumeLocalizedNameKey, volume.Name}}};
}

VolumeNotification Mounted(const VolumeInfo& volume) {
  return {
      VolumeNotification::kDidMount,
      {{VolumeNotification::kVolumeUrlKey, DeviceEventData::FromFolderItem(FolderItem(volume.MountPoint))}}};
}

} // namespace

VolumeNotificationCenter::VolumeNotificationCenter(QObject* parent, QList<VolumeInfo> volumes)
    : QObject(parent), _volumes(std::move(volumes)) {}

VolumeNotificationCenter::~VolumeNotificationCenter() = default;

VolumeNotificationCenter* VolumeNotificationCenter::Workspace() {
  QPointer<VolumeNotificationCenter>& center = SharedCenter();
  if (center) return center;
  auto made =
      new VolumeNotificationCenter(QCoreApplication::instance(), ReadVolumes().value_or(QList<VolumeInfo>{}));
  if (!made->Watch(MountTable::MountInfoPath())) {
    delete made;
    return nullptr;
  }
  center = made;
  return center;
}

void VolumeNotificationCenter::ResetWorkspace() {
  delete SharedCenter().data();
}

std::optional<QList<VolumeInfo>> VolumeNotificationCenter::ReadVolumes() {
  const VolumeSource& source = SharedSource();
  return source ? source() : KernelVolumes();
}

void VolumeNotificationCenter::SetVolumeSource(VolumeSource source) {
  SharedSource() = std::move(source);
}

bool VolumeNotificationCenter::Watch(const QString& mountInfoPath) {
  _table.setFileName(mountInfoPath);
  if (!_table.open(QIODevice::ReadOnly)) return false;
  // The table is always readable; a change shows only as an exceptional
  // condition, flagged once for each open file: this one only wakes the
  // centre, and the table is read through MountTable, which keeps it.
  _notifier = new QSocketNotifier(_table.handle(), QSocketNotifier::Exception, this);
  connect(_notifier, &QSocketNotifier::activated, this, [this] { RescanSoon(); });
  return true;
}

// A burst of changes (a desktop mounting a disk's partitions, a container
// starting) is read once, a moment after it began: with 2,000 mounts each
// read costs milliseconds of the window's thread.
void VolumeNotificationCenter::RescanSoon() {
  if (_rescanDue) return;
  _rescanDue = true;
  QTimer::singleShot(kBurstMs, this, [this] {
    _rescanDue = false;
    platform::Guard([this] { Rescan(); });
  });
}

void VolumeNotificationCenter::AddObserver(Handler handler, const QString& notificationName) {
  _handlers.append({notificationName, std::move(handler)});
}

void VolumeNotificationCenter::Rescan() {
  const std::optional<QList<VolumeInfo>> now = ReadVolumes();
  if (!now) return;
  const QList<VolumeNotification> changes = Differences(_volumes, *now);
  // Recorded before anyone is told, so a rescan from inside a handler sees no change twice.
  _volumes = *now;
  const QPointer<VolumeNotificationCenter> alive(this);
  for (const VolumeNotification& change : changes) {
    if (!alive) return;
    Post(change);
  }
}

void VolumeNotificationCenter::Post(const VolumeNotification& notification) {
  const QList<std::pair<QString, Handler>> handlers = _handlers;
  for (const auto& entry : handlers) {
    const Handler& handler = entry.second;
    if (entry.first == notification.Name) platform::Guard([&] { handler(notification); });
  }
}

QList<VolumeNotification> VolumeNotificationCenter::Differences(const QList<VolumeInfo>& before,
                                                                const QList<VolumeInfo>& after) {
  QList<VolumeNotification> changes;
  for (const VolumeInfo& volume : before)
    if (!after.contains(volume)) changes.append(Unmounted(volume));
  for (const VolumeInfo& volume : after)
    if (!before.contains(volume)) changes.append(Mounted(volume));
  return changes;
}
