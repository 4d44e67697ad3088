#include "iPodConnectionListener.h"

#include "DeviceEventData.h"

iPodConnectionListener::iPodConnectionListener() = default;

bool iPodConnectionListener::Notify(const std::shared_ptr<Subject>&, const QString& eventName,
                                    const QVariant& data) {
  if (eventName == DeviceEventData::kConnected) {
    const FolderItem volume = DeviceEventData::ToFolderItem(data);
    if (!IsiPod(volume)) return false;
    miPods.insert(volume.AbsolutePath(), volume);
    NotifyObservers(DeviceEventData::kConnected, DeviceEventData::FromFolderItem(volume));
  } else if (eventName == DeviceEventData::kDisconnected) {
    const QString key = DeviceEventData::ToText(data);
    if (miPods.remove(key) == 0) return false;
    NotifyObservers(DeviceEventData::kDisconnected, key);
  }
  return false;
}

bool iPodConnectionListener::IsiPod(const FolderItem& volume) {
  if (volume.IsNil()) return false;
  for (const QString& name : volume.Children())
    if (name.compare(QLatin1String("iPod_Control"), Qt::CaseInsensitive) == 0)
      return volume.Child(name).Exists();
  return false;
}
