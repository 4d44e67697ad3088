#include "iPodConnectionListener.h"

#include "DeviceEventData.h"

#include <EventLoopPost.h>
#include <WindowThread.h>

#include <exception>

// The answer of one volume's check comes back through the event loop; only
// the check still awaited for its volume counts, so a volume unmounted (or
// mounted again) meanwhile is never listed on an old answer.
struct iPodConnectionListener::Check {};

namespace {
// Only ever changed on the window's thread, as a listener's own count is.
int gUnderWayOfAll = 0;
} // namespace

iPodConnectionListener::iPodConnectionListener() = default;

iPodConnectionListener::~iPodConnectionListener() { gUnderWayOfAll -= mUnderWay; }

int iPodConnectionListener::ChecksUnderWayOfAll() { return gUnderWayOfAll; }

bool iPodConnectionListener::Notify(const std::shared_ptr<Subject>&, const QString& eventName,
                                    const QVariant& data) {
  if (eventName == DeviceEventData::kConnected) {
    Arrived(DeviceEventData::ToFolderItem(data));
  } else if (eventName == DeviceEventData::kDisconnected) {
    const QString key = DeviceEventData::ToText(data);
    mChecking.remove(key);
    if (miPods.remove(key) == 0) return false;
    NotifyObservers(DeviceEventData::kDisconnected, key);
  }
  return false;
}

// Each volume is checked on a thread of its own, in the order the volumes
// came: one whose device is slow or hangs holds up only its own listing.
void iPodConnectionListener::Arrived(const FolderItem& volume) {
  if (volume.IsNil()) return;
  const auto check = std::make_shared<Check>();
  mChecking.insert(volume.AbsolutePath(), check);
  ++mUnderWay;
  ++gUnderWayOfAll;
  const std::weak_ptr<Subject> self = weak_from_this();
  platform::StartLeftBehind(kThread, [self, volume, check] {
    bool isiPod = false;
    try {
      isiPod = IsiPod(volume);
    } catch (const std::exception&) {
      // A volume that cannot be looked at is no iPod of ours.
    }
    platform::PostToEventLoop([self, volume, check, isiPod] {
      if (const auto listener = std::static_pointer_cast<iPodConnectionListener>(self.lock()))
        listener->Answered(volume, check, isiPod);
    });
  });
}

void iPodConnectionListener::Answered(const FolderItem& volume, const std::shared_ptr<Check>& check,
                                      bool isiPod) {
  --mUnderWay;
  --gUnderWayOfAll;
  const QString key = volume.AbsolutePath();
  const auto awaited = mChecking.constFind(key);
  if (awaited == mChecking.constEnd() || awaited.value() != check) return;
  mChecking.erase(awaited);
  if (!isiPod) return;
  miPods.insert(key, volume);
  NotifyObservers(DeviceEventData::kConnected, DeviceEventData::FromFolderItem(volume));
}

bool iPodConnectionListener::IsiPod(const FolderItem& volume) {
  if (volume.IsNil()) return false;
  platform::RequireOffWindowThread("iPodConnectionListener::IsiPod");
  for (const QString& name : volume.Children())
    if (name.compare(QLatin1String("iPod_Control"), Qt::CaseInsensitive) == 0)
      return volume.Child(name).Exists();
  return false;
}
