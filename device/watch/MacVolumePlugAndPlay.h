#pragma once
// The volume watcher: publishes every mounted volume as "Connected" (data: the
// volume's root FolderItem) and every unmount of a volume it announced as
// "Disconnected" (data: the volume's name followed by ":"). The first
// registration in the process subscribes to the mount notifications and
// announces the volumes already mounted; later ones only register.

#include "FolderItem.h"
#include "IObserver.h"
#include "VolumeNotification.h"

#include <QHash>
#include <QString>
#include <memory>

class Subject;
class VolumeNotificationCenter;

class MacVolumePlugAndPlay {
public:
  MacVolumePlugAndPlay();
  MacVolumePlugAndPlay(const MacVolumePlugAndPlay&) = delete;
  MacVolumePlugAndPlay& operator=(const MacVolumePlugAndPlay&) = delete;
  virtual ~MacVolumePlugAndPlay();

  // Raises NilObjectException, after registering, when the mount table cannot
  // be watched; the next call then tries the subscription again.
  static void AddObserver(const std::shared_ptr<IObserver>& observer, const QString& eventName);

  // Back to the state at program start: not subscribed, no observers (tests).
  static void Reset();

  // Handles one mount or unmount. A mount without a volume folder item raises.
  virtual void Event_GotNotification(const VolumeNotification& notification);

private:
  static void Subscribe();
  static void AnnounceMountedVolumes();
  void VolumeMounted(const VolumeNotification& notification);
  void VolumeUnmounted(const VolumeNotification& notification);

  struct Shared {
    std::shared_ptr<Subject> mSubject;
    VolumeNotificationCenter* mWorkSpaceCenter = nullptr; // set once subscribed
    std::unique_ptr<QHash<QString, FolderItem>> mVolumes; // announced and not withdrawn, by path text
    std::unique_ptr<MacVolumePlugAndPlay> mNotification;
  };
  static Shared& State();
  static Shared& RegisteredState(); // raises before the first AddObserver
};
