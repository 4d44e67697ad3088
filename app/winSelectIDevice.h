#pragma once
// The first page of the photo copy: the connected devices, live, as the device
// watchers announce them. "Next" loads the chosen device on the page's thread,
// tests its software version and pushes the summary page or the
// incompatibility page. The device is read off the window's thread while the
// page's thread waits parked: a device that does not answer holds the loading,
// never the window, and the page says so.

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

  // Forgets the process-wide volume listener, so the next page opening starts
  // watching afresh (tests).
  static void ResetWatching();

protected:
  void Event_Open() override;

private:
  void Thread1_Run();
  void HandleiPodConnection(const QString& eventName, const QVariant& data);
  void HandleiPhoneConnection(const QString& eventName, const QVariant& data);

  iDeviceSourceList* _listbox1;
  NotAnsweringLine* _notAnswering;
  std::shared_ptr<iPod> miPod;
  QPointer<ToolItem> mToolbutton;
  // Stands for the page with the watchers, which keep their observers for the
  // whole run; it goes quiet once the page is gone.
  std::shared_ptr<IObserver> _observer;
  // Last, so that it is unwound before anything it uses goes.
  Thread _thread1{Life()};
};
