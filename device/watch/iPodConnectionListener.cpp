#include "iPodConnectionListener.h"

#include "DeviceEventData.h"

#include <EventLoopPost.h>
#include <OffThread.h>
#include <WindowThread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>

// The answer for one volume, shared by the thread that asks the device and
// the watcher that waits for it a moment.
struct iPodConnectionListener::Check {
  std::mutex Lock;
  std::condition_variable Came;
  std::optional<bool> IsiPod;

  void Give(bool answer) {
    {
      const std::lock_guard held(Lock);
      IsiPod = answer;
    }
    Came.notify_all();
  }
  std::optional<bool> AwaitMoment() {
    std::unique_lock held(Lock);
    Came.wait_for(held, std::chrono::milliseconds(kMomentMs), [&] { return IsiPod.has_value(); });
    return IsiPod;
  }
};

iPodConnectionListener::iPodConnectionListener() = default;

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

void iPodConnectionListener::Arrived(const FolderItem& volume) {
  if (volume.IsNil()) return;
  const auto check = std::make_shared<Check>();
  mChecking.insert(volume.AbsolutePath(), check);
  const std::weak_ptr<Subject> self = weak_from_this();
  platform::StartLeftBehind(kThread, [self, volume, check] {
    check->Give(IsiPod(volume));
    platform::PostToEventLoop([self, volume, check] {
      if (const auto listener = std::static_pointer_cast<iPodConnectionListener>(self.lock()))
        listener->Answered(volume, check);
    });
  });
  if (check->AwaitMoment()) Answered(volume, check);
}

// Once per volume: only the check still awaited for it counts.
void iPodConnectionListener::Answered(const FolderItem& volume, const std::shared_ptr<Check>& check) {
  const QString key = volume.AbsolutePath();
  const auto awaited = mChecking.constFind(key);
  if (awaited == mChecking.constEnd() || awaited.value() != check) return;
  mChecking.erase(awaited);
  if (!check->AwaitMoment().value_or(false)) return;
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
