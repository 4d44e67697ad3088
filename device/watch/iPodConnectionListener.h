#pragma once
// Passes on only the volumes that are iPods: it observes the volume watcher and
// publishes, as itself, "Connected" for a volume holding "iPod_Control" and the
// matching "Disconnected". Always answers false, so the watcher's other
// observers are told too. Make it with std::make_shared.
//
// Whether a volume holds "iPod_Control" is asked off the window's thread: a
// volume whose device hangs never holds the window. The watcher waits for
// the answer a moment only, so a healthy volume is listed at once; a later
// answer is published when it comes, unless the volume has gone meanwhile.

#include "FolderItem.h"
#include "IObserver.h"
#include "Subject.h"

#include <QHash>
#include <memory>

class iPodConnectionListener : public Subject, public IObserver {
public:
  // The kind of the threads that look at a new volume (ThreadStart.h).
  static constexpr const char* kThread = "iPod check";
  // How long the watcher waits for a volume's answer before it goes on.
  static constexpr int kMomentMs = 250;

  iPodConnectionListener();

  bool Notify(const std::shared_ptr<Subject>& subject, const QString& eventName,
              const QVariant& data) override;

  // True when the volume has an "iPod_Control" folder, its name in any case, as
  // the device's own file system ignores case. Waits for the device.
  static bool IsiPod(const FolderItem& volume);

private:
  struct Check;
  void Arrived(const FolderItem& volume);
  void Answered(const FolderItem& volume, const std::shared_ptr<Check>& check);

  QHash<QString, FolderItem> miPods;                  // announced iPod volumes, by path text
  QHash<QString, std::shared_ptr<Check>> mChecking;   // volumes whose answer is awaited, by path text
};
