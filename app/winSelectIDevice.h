#pragma once
// The first page of the photo copy: the connected devices, live, as the device
// watchers announce them. "Next" loads the chosen device on the page's thread,
// tests its software version and pushes the summary page or the
// incompatibility page. The device is read off the window's thread while the
// page's thread waits parked: a device that does not answer holds the loading,
// never the window, and the page says so. The loading works inside a lifetime
// of its own, so the user can always leave it behind: Next (or Return) on
// another device, or Search, closes it (a late answer of the device is
// dropped), and so does the held device leaving the list. Whatever the wait
// ends in is told on the page; the toolbar always comes back to Next.

#include "ChosenDevice.h"
#include "HelperWindowFWS.h"
#include "IObserver.h"
#include "Thread.h"

#include <QPointer>
#include <memory>

class NotAnsweringLine;
class iDeviceSourceList;
class iPod;
class iPodConnectionListener;

class winSelectIDevice : public HelperWindowFWS, public IObserver {
  Q_OBJECT
public:
  explicit winSelectIDevice(QWidget* parent = nullptr);
  ~winSelectIDevice() override;

  bool Notify(const std::shared_ptr<Subject>& subject, const QString& eventName,
              const QVariant& data) override;
  std::shared_ptr<::Toolbar> Toolbar() override;
  void ToolbarAction(MainWindowFWSToolbar* toolbar, ToolItem* item) override;

  iDeviceSourceList* Listbox1() const { return _listbox1; }
  NotAnsweringLine* NotAnswering() const { return _notAnswering; }
  Thread& Thread1() { return _thread1; }
  std::shared_ptr<iPod> LoadedDevice() const { return miPod; }

  // The volume's name, unique among the mounted volumes ("SHARED 2").
  static QString GetVolumeName(const FolderItem& folder);
  static bool IsVersion1LessThanOrEqual(const QString& version1, const QString& version2);
  static std::int32_t VersionStringToVersionNumberOld(const QString& version);
  // The newest phone system the program supports.
  static const QString SupportedPhoneVersion;
  // The newest system of a mounted iPod the program supports.
  static const QString SupportedMountedVersion;
  // Told when the device went while the page waited for it.
  static const QString DisconnectedText;
  // Told, before the failure, when the device is there but could not be read.
  static const QString UnreadableText;

  // Whether a load is under way and can be left behind.
  bool Loading() const { return _load != nullptr; }

  // Forgets the process-wide volume listener, so the next page opening starts
  // watching afresh (tests).
  static void ResetWatching();

protected:
  void Event_Open() override;

private:
  // Why a load was left behind.
  enum class LeftBehind { No, AnotherChosen, Search, Gone };

  // What a load came to.
  struct Loaded {
    std::shared_ptr<iPod> Device; // null when the load failed
    QString Unidentified;         // why a volume was not read, when that was why
    QString Failure;
    int Error = 0;         // the system's error number of the failure
    bool Attached = false; // the device was still attached once the load ended
  };
  // Words of a failure that are neither the program's nor the system's error.
  static constexpr int kNotOurWords = -1;

  void Thread1_Run();
  Loaded LoadChosen(const ChosenDevice& chosen);
  // Decides, once a load has failed, what the user is told.
  void TellFailure(const ChosenDevice& chosen, const Loaded& loaded);
  // What the user is told of a load that failed with `failure` (and the
  // system's error number `error`, 0 for none) while the device is there.
  static QString FailureText(const QString& failure, int error);
  // Closes the load under way, if any, for `why`.
  void LeaveLoadBehind(LeftBehind why);
  // Ends the wait of a load whose device is no longer listed.
  void EndLoadOfAnUnlistedDevice();
  void HandleiPodConnection(const QString& eventName, const QVariant& data);
  void HandleiPhoneConnection(const QString& eventName, const QVariant& data);

  iDeviceSourceList* _listbox1;
  NotAnsweringLine* _notAnswering;
  std::shared_ptr<iPod> miPod;
  QPointer<ToolItem> mToolbutton;
  struct Load;
  // The load under way, null when none. Its fiber keeps a reference of its
  // own, so a load left behind lives until its fiber has left it.
  std::shared_ptr<Load> _load;
  // Stands for the page with the watchers, which keep their observers for the
  // whole run; it goes quiet once the page is gone.
  std::shared_ptr<IObserver> _observer;
  // Last, so that it is unwound before anything it uses goes.
  Thread _thread1{Life()};
};
