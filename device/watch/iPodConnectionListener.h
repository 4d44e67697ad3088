#pragma once
// Passes on only the volumes that are iPods: it observes the volume watcher and
// publishes, as itself, "Connected" for a volume holding "iPod_Control" and the
// matching "Disconnected". Always answers false, so the watcher's other
// observers are told too. Make it with std::make_shared.

#include "FolderItem.h"
#include "IObserver.h"
#include "Subject.h"

#include <QHash>

class iPodConnectionListener : public Subject, public IObserver {
public:
  iPodConnectionListener();

  bool Notify(const std::shared_ptr<Subject>& subject, const QString& eventName,
              const QVariant& data) override;

  // True when the volume has an "iPod_Control" folder, its name in any case, as
  // the device's own file system ignores case.
  static bool IsiPod(const FolderItem& volume);

private:
  QHash<QString, FolderItem> miPods; // announced iPod volumes, by path text
};
