#pragma once
// The program in a process of its own, copying from a device (QuietProgram).
// Once the window is up it shows the summary of the device at `root` and
// starts its copy on two workers, which makes the file `hold` when the second
// photo is told. A line "quit" on its standard input quits it as Ctrl+Q does.

#include "HostToolbar.h"
#include "PhotoExporterForm.h"
#include "QuietProgram.h"
#include "Thread.h"
#include "Volumes.h"
#include "iPod.h"
#include "winBasic.h"

#include <QApplication>
#include <QTimer>

class CopyingProgram : public QuietProgram {
public:
  CopyingProgram(QString root, QString hold) : _root(std::move(root)), _hold(std::move(hold)) {}

  static constexpr const char* kArgument = "--copying-program";

  // main() of the process: `arguments` are kArgument, the device root and the hold file.
  static int Main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 4) return 2;
    CopyingProgram program(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    const auto input = QuitOnInput();
    return program.Exec();
  }

  // The device is loaded as the device page's Next loads it: on a thread of
  // the page, which leaves binding the volume to another thread. The event
  // loop runs already, and it never waits for a device.
  void Event_OpenMainWindow() override {
    Volumes::Register(_root);
    (new HelperWindowFWS())->Show(true);
    _loading.OnRun = [this] {
      (new winBasic())->Show(iPod::CreateiPod(FolderItem(_root)));
      QTimer::singleShot(0, [this] { StartCopy(); });
    };
    _loading.Run();
  }

private:
  void StartCopy() {
    if (!ClickToolbar("tbrHardDrive")) return;
    auto* exporter = TopPageAs<PhotoExporterForm>();
    if (!exporter) return;
    exporter->Options.Workers = 2;
    exporter->AfterPhoto = [hold = _hold](int photo) {
      if (photo == 2) QFile(hold).open(QIODevice::WriteOnly);
    };
  }

  QString _root;
  QString _hold;
  Thread _loading;
};
