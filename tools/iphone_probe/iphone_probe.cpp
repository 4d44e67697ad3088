// A manual check with a real phone (not run by CTest): waits for phones, and
// for each one that connects prints its name and system version, reads its
// photo database through the file service and prints the albums it found.
// Usage: iphone_probe [seconds to wait, default 30]

#include <AppServices.h>
#include <DeviceEventData.h>
#include <IObserver.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTimer>
#include <Settings.h>
#include <Thread.h>
#include <UncaughtExceptions.h>
#include <cstdio>
#include <deque>
#include <iPhone.h>
#include <iPhoneConnectionListener.h>
#include <iPod.h>

namespace {

// Flushes after each line so that output appears at once even when stdout is piped, since events
// are printed while the event loop runs.
void Print(const QString& line) {
  std::printf("%s\n", line.toLocal8Bit().constData());
  std::fflush(stdout);
}

// Observes the connection listener: prints every connect and disconnect it is told of, and queues
// connected phones for _loader, whose body is Load.
class Probe : public IObserver {
public:
  bool Notify(const std::shared_ptr<Subject>&, const QString& eventName, const QVariant& data) override {
    const auto phone = iPhone::FromVariant(data);
    // Data that iPhone::FromVariant cannot turn into a phone is skipped. Every event returns
    // false.
    if (!phone) return false;
    Print(eventName + ": \"" + phone->DeviceName() + "\", system version " + phone->ProductVersion());
    // Only a connection queues a phone; a disconnect is just printed.
    if (eventName == DeviceEventData::kConnected) {
      _waiting.push_back(phone);
      // Load takes phones until the queue is empty, so one run can read several phones queued
      // together.
      _loader.Run();
    }
    return false;
  }

private:
  void Load() {
    while (!_waiting.empty()) {
      const auto phone = _waiting.front();
      _waiting.pop_front();
      // The photo albums are read through the phone's iPod view. A null album list means no photo
      // database, so it is printed and the loop moves to the next phone.
      const auto device = phone->ConvertToiPod();
      const auto albums = device->Photos();
      if (!albums) {
        Print("  no photo database");
        continue;
      }
      for (const auto& album : albums->Albums())
        Print(QStringLiteral("  album \"%1\": %2 photos").arg(album->Title()).arg(album->ImageCount()));
    }
  }

  // Phones that connected but are not read yet, oldest first.
  std::deque<std::shared_ptr<iPhone>> _waiting;
  // Declared after _waiting, so the queue is already built when the thread object that captures
  // this is created.
  Thread _loader{[this] { Load(); }};
};

} // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  // A temporary home folder for the settings file and the app object, removed when main returns.
  QTemporaryDir home;
  Settings::SetFilePath(home.path() + "/Snapwick.ini");
  StandInApp app(FolderItem(home.path()), QStringLiteral("Snapwick"));
  SetApp(&app);
  // Exceptions that reach the handler are printed as "failed:" lines instead of ending the probe
  // with no message.
  platform::SetUncaughtExceptionHandler([](std::exception_ptr error) {
    try {
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      Print(QStringLiteral("failed: ") + QString::fromLocal8Bit(e.what()));
    }
  });
  // An argument that is not a number turns into 0, which quits the event loop at once.
  const int seconds = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30;
  auto probe = std::make_shared<Probe>();
  iPhoneConnectionListener::AddObserver(probe, DeviceEventData::kConnected);
  iPhoneConnectionListener::AddObserver(probe, DeviceEventData::kDisconnected);
  // If listening did not start, the messages the app collected are printed and the probe exits
  // with 1.
  if (!iPhoneConnectionListener::IsListening()) {
    for (const QString& text : app.MessageBoxes)
      Print(text);
    return 1;
  }
  Print(QStringLiteral("Listening for %1 seconds; attach a paired phone.").arg(seconds));
  QTimer::singleShot(seconds * 1000, &application, &QCoreApplication::quit);
  const int result = application.exec();
  // Listening stops and the app is unset before main returns, so no event arrives after the
  // temporary folder is gone.
  iPhoneConnectionListener::StopListeningForEvents();
  SetApp(nullptr);
  return result;
}
