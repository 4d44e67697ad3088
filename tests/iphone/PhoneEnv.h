#pragma once
// Simulated phones for the iPhone tests: an application object that records
// the pauses it is asked for, the simulated library as the binding's library,
// and phones attached from folders written by SimPhone.

#include <AppServices.h>
#include <Cooperative.h>
#include <Logger.h>
#include <MobileDevice.h>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>
#include <Settings.h>
#include <SimPhone.h>
#include <SnapwickMobileDevice.h>
#include <dlfcn.h>
#include <iPhone.h>
#include <memory>
#include <mutex>

class PhoneApp : public StandInApp {
public:
  using StandInApp::StandInApp;
  QList<int> Sleeps;
  int SleepsOnTheEventLoop = 0;
  // Recorded, not slept: the tests never wait for time to pass. A fiber still
  // gives way. Only a pause on the event loop's own thread outside a fiber
  // would hold the window; a thread of its own that pauses holds nobody.
  void SleepCurrentThread(int ms) override {
    const bool inFiber = platform::InFiber();
    {
      const std::lock_guard lock(_sleepsLock);
      Sleeps << ms;
      if (!inFiber && QThread::currentThread() == QCoreApplication::instance()->thread())
        ++SleepsOnTheEventLoop;
    }
    if (inFiber) platform::YieldToNextFiber();
  }

private:
  // Phones connect on threads of their own, which record their pauses here too.
  std::mutex _sleepsLock;
};

struct PhoneEnv {
  PhoneEnv() {
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toUtf8());
    QDir(home.path()).mkpath("Desktop");
    QDir(home.path()).mkpath("data");
    Settings::SetFilePath(home.path() + "/Snapwick.ini");
    Settings::SetValue(MobileDevice::kLibrarySetting, QString(SIM_LIBRARY));
    app = std::make_unique<PhoneApp>(FolderItem(home.path() + "/data"));
    SetApp(app.get());
    Logger::mLoggingOn = false;
  }
  ~PhoneEnv() { SetApp(nullptr); }

  template <class F> static F* Sim(const char* name) {
    static void* handle = dlopen(SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    return reinterpret_cast<F*>(dlsym(handle, name));
  }
  static std::int32_t Attach(const QString& folder) {
    return static_cast<std::int32_t>(
        Sim<decltype(::SnapwickSimAttach)>("SnapwickSimAttach")(folder.toUtf8().constData()));
  }
  static void Detach(std::int32_t device) {
    Sim<decltype(::SnapwickSimDetach)>("SnapwickSimDetach")(static_cast<std::uint32_t>(device));
  }
  // From now on the phone's file-service calls on paths under `path` wait,
  // until it is released or detached.
  static void Hold(std::int32_t device, const QString& path) {
    Sim<decltype(::SnapwickSimHold)>("SnapwickSimHold")(static_cast<std::uint32_t>(device),
                                                        path.toUtf8().constData());
  }
  static void Release(std::int32_t device) {
    Sim<decltype(::SnapwickSimRelease)>("SnapwickSimRelease")(static_cast<std::uint32_t>(device));
  }
  // The phone's calls that wait now.
  static std::int32_t HeldCalls(std::int32_t device) {
    return Sim<decltype(::SnapwickSimHeldCalls)>("SnapwickSimHeldCalls")(static_cast<std::uint32_t>(device));
  }

  // A phone folder; `values` as SimPhone takes them, files under the phone's root.
  QString Phone(const QString& name, const QList<QByteArray>& values,
                const QList<QPair<QString, QByteArray>>& files = {}) {
    return SimPhone::Make(home.path() + "/phones", name, values, files);
  }
  QString Root(const QString& name) const { return home.path() + "/phones/" + name + "/root"; }

  // Attached and connected once, as the watcher's first attempt does.
  std::shared_ptr<iPhone> Connected(const QString& folder,
                                    iPhone::FileSystemAccess access = iPhone::MediaAccess) {
    return std::make_shared<iPhone>(Attach(folder), access);
  }

  QTemporaryDir home;
  std::unique_ptr<PhoneApp> app;
};
