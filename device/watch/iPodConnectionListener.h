#pragma once
// Passes on only the volumes that are iPods: it observes the volume watcher and
// publishes, as itself, "Connected" for a volume holding "iPod_Control" and the
// matching "Disconnected". Always answers false, so the watcher's other
// observers are told too. Make it with std::make_shared.
//
// Whether a volume holds "iPod_Control" is asked off the window's thread: a
// volume whose device hangs never holds the window, nor the volumes that came
// after it. A volume is published when its answer comes back through the
// event loop, unless it has gone meanwhile.

#include "FolderItem.h"
#include "IObserver.h"
#include "Subject.h"

#include <QHash>
#include <memory>

class iPodConnectionListener : public Subject, public IObserver {
public:
  // The kind of the threads that look at a new volume (ThreadStart.h).
  static constexpr const char* kThread = "iPod check";

  iPodConnectionListener();
  ~iPodConnectionListener() override;
  iPodConnectionListener(const iPodConnectionListener&) = delete;
  iPodConnectionListener& operator=(const iPodConnectionListener&) = delete;

  bool Notify(const std::shared_ptr<Subject>& subject, const QString& eventName,
              const QVariant& data) override;

  // True when the volume has an "iPod_Control" folder, its name in any case, as
  // the device's own file system ignores case. Waits for the device.
  static bool IsiPod(const FolderItem& volume);

  // The checks whose answer has not come back yet, of volumes still there or
  // gone meanwhile.
  int ChecksUnderWay() const { return mUnderWay; }
  // The same, summed over every listener alive: for whoever cannot reach the
  // listener that matters. A listener's checks stop counting when it goes, as
  // their answers will find nobody. Read on the window's thread.
  static int ChecksUnderWayOfAll();

private:
  struct Check;
  void Arrived(const FolderItem& volume);
  void Answered(const FolderItem& volume, const std::shared_ptr<Check>& check, bool isiPod);

  QHash<QString, FolderItem> miPods;                  // announced iPod volumes, by path text
  QHash<QString, std::shared_ptr<Check>> mChecking;   // volumes whose answer is awaited, by path text
  int mUnderWay = 0;
};
