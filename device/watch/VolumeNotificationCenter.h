#pragma once
// Mount and unmount notifications from the kernel's mount table. The kernel
// flags /proc/self/mountinfo as exceptional after every change; the centre then
// re-reads the volume table (once for the changes of a short while: kBurstMs),
// compares it with the last one and hands each
// registered handler one notification per volume that went and per volume that
// came, on the event loop. Only the table is read: no mount point is touched,
// so a dead network mount cannot stall the window.

#include "VolumeNotification.h"
#include "Volumes.h"

#include <QFile>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>
#include <utility>

class QSocketNotifier;

class VolumeNotificationCenter : public QObject {
  Q_OBJECT
public:
  using Handler = std::function<void(const VolumeNotification&)>;
  // Gives the current volumes, or nothing when they cannot be read.
  using VolumeSource = std::function<std::optional<QList<VolumeInfo>>()>;

  ~VolumeNotificationCenter() override;

  // The process-wide centre, made on first use (owned by the application
  // object when there is one); null when the mount table cannot be watched.
  static VolumeNotificationCenter* Workspace();
  // Drops the process-wide centre (tests).
  static void ResetWorkspace();

  // The volume table as the source gives it: the kernel's, unless a test set
  // a source of its own. A null source restores the kernel's.
  static std::optional<QList<VolumeInfo>> ReadVolumes();
  static void SetVolumeSource(VolumeSource source);

  void AddObserver(Handler handler, const QString& notificationName);
  // Reads the table again and announces the differences. A handler's exception
  // goes to the uncaught-exception handler and does not stop the others.
  void Rescan();

  // The unmounts, then the mounts, that lead from `before` to `after`.
  static QList<VolumeNotification> Differences(const QList<VolumeInfo>& before,
                                               const QList<VolumeInfo>& after);

  // How long after a change the table is read, for every change meanwhile.
  static constexpr int kBurstMs = 50;

private:
  VolumeNotificationCenter(QObject* parent, QList<VolumeInfo> volumes);
  bool Watch(const QString& mountInfoPath);
  void RescanSoon();
  void Post(const VolumeNotification& notification);

  QFile _table;
  QSocketNotifier* _notifier = nullptr;
  bool _rescanDue = false;
  QList<VolumeInfo> _volumes;
  QList<std::pair<QString, Handler>> _handlers;
};
