// The whole program ended while it copies a phone's photos, in every way a
// program ends: Ctrl+Q, the window closed, SIGTERM, SIGHUP (the terminal
// closed) and its X display gone (the server killed under it). The phone
// holds the read of the photos' file, so the copy has made its "Snapwick 1"
// and written nothing into it yet; or some photos are written and the next
// ones are held up. The program ends as its quit ends it, without waiting for
// the phone: no empty export folder nor album folder is left, what was written
// stays whole, and "Temp" and the running-copy lock are gone. The program runs
// in a process of its own (QuietProgram) on an X server of the test's own
// (Xvfb); where Xvfb cannot be started the test skips.

#include "ExportHelpers.h"
#include "HostToolbar.h"
#include "MobileDevice.h"
#include "NotAnsweringLine.h"
#include "PhotoExporterForm.h"
#include "ProgramEnds.h"
#include "QuietProgram.h"
#include "Settings.h"
#include "SimPhone.h"
#include "SnapwickMobileDevice.h"
#include "iDeviceSourceList.h"
#include "winBasic.h"
#include "winSelectIDevice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <thread>

using namespace PhotoDbFixture;

namespace {

// Only to tell a hang from a slow start on a busy machine.
constexpr int kDeadlineMs = 120000;
constexpr int kPhotos = 12;
const QString kThumbnails = QStringLiteral("/Photos/Thumbs");

template <class F> F* Sim(const char* name) {
  static void* handle = dlopen(SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return reinterpret_cast<F*>(dlsym(handle, name));
}

// The program copying the phone at `phone`. With `held`, the phone holds
// every read of the photos' file from before the summary on; without, every
// photo after the third is held up at its start. It says "ready" on its
// standard output once the copy waits (the page tells that the phone does not
// answer) or its second photo is written; a line "quit" on its standard input
// quits it as Ctrl+Q does.
class CopyingPhoneProgram : public QuietProgram {
public:
  static constexpr const char* kArgument = "--copying-phone-program";

  CopyingPhoneProgram(QString phone, bool held) : _phone(std::move(phone)), _held(held) {}

  // main() of the process: kArgument, the phone's folder, "held" or "written".
  static int Main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    if (argc < 4) return 2;
    Settings::SetValue(MobileDevice::kLibrarySetting, QString(SIM_LIBRARY));
    std::uint32_t device = 0;
    int status = 0;
    {
      CopyingPhoneProgram program(QString::fromLocal8Bit(argv[2]), qstrcmp(argv[3], "held") == 0);
      const auto input = QuitOnInput();
      status = program.Exec();
      device = program._device;
    }
    // Only now: the program ended while the phone held its read.
    Sim<decltype(::SnapwickSimRelease)>("SnapwickSimRelease")(device);
    return status;
  }

  void Event_OpenMainWindow() override {
    QuietProgram::Event_OpenMainWindow();
    std::thread([this] {
      _device = Sim<decltype(::SnapwickSimAttach)>("SnapwickSimAttach")(_phone.toUtf8().constData());
    }).join();
    Step(
        [] {
          return TopPageAs<winSelectIDevice>() && TopPageAs<winSelectIDevice>()->Listbox1()->ListCount() > 1;
        },
        [this] { ShowSummary(); });
  }

private:
  // `then` once `ready` holds, looked at every few milliseconds.
  void Step(std::function<bool()> ready, std::function<void()> then) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, ready = std::move(ready), then = std::move(then)] {
      if (!ready()) return;
      timer->deleteLater();
      then();
    });
    timer->start(10);
  }

  void ShowSummary() {
    TopPageAs<winSelectIDevice>()->Listbox1()->SetListIndex(1);
    if (_held) Sim<decltype(::SnapwickSimHold)>("SnapwickSimHold")(_device, kThumbnails.toUtf8().constData());
    ClickToolbar("tbrNext");
    Step([] { return TopPageAs<winBasic>() && !TopPageAs<winBasic>()->StaticText(3)->text().isEmpty(); },
         [this] { StartCopy(); });
  }

  void StartCopy() {
    ClickToolbar("tbrHardDrive");
    auto* exporter = TopPageAs<PhotoExporterForm>();
    if (!exporter) return Say("no copy");
    exporter->Options.Workers = 2;
    if (_held)
      return Step([exporter] { return exporter->NotAnswering()->isVisible(); }, [] { Say("ready"); });
    exporter->Options.Began = [begun = std::make_shared<std::atomic<int>>(0)](const QString&) {
      if (++*begun <= 3) return;
      for (;;)
        std::this_thread::sleep_for(std::chrono::seconds(1));
    };
    exporter->AfterPhoto = [](int photo) {
      if (photo == 2) Say("ready");
    };
  }

  static void Say(const char* line) {
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  QString _phone;
  bool _held;
  std::uint32_t _device = 0;
};

using program_ends::End;

// The folders and files under `folder` that a copy must not leave: empty
// folders, and files that are no photo (hidden ones, half written).
QStringList LeftOver(const QString& folder) {
  QStringList left;
  QDirIterator all(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                   QDirIterator::Subdirectories);
  while (all.hasNext()) {
    const QFileInfo entry(all.next());
    if (entry.isDir() ? QDir(entry.filePath())
                            .isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
                      : entry.fileName().startsWith(u'.') || !entry.fileName().endsWith(".jpg"))
      left << entry.filePath();
  }
  return left;
}

} // namespace
Q_DECLARE_METATYPE(End)

class QuitWhileCopyingTest : public QObject {
  Q_OBJECT

private slots:
  void programEndsWithoutEmptyFolders_data() {
    QTest::addColumn<End>("end");
    QTest::addColumn<bool>("held"); // the phone holds the read; else photos are written
    QTest::addColumn<int>("status");
    QTest::newRow("Ctrl+Q, the phone holds its read") << End::Quit << true << 0;
    QTest::newRow("window closed, the phone holds its read") << End::WindowClosed << true << 0;
    QTest::newRow("SIGTERM, the phone holds its read") << End::Term << true << 0;
    QTest::newRow("SIGHUP, the phone holds its read") << End::Hup << true << 0;
    QTest::newRow("display lost, the phone holds its read") << End::DisplayLost << true << 1;
    QTest::newRow("Ctrl+Q, photos written") << End::Quit << false << 0;
    QTest::newRow("display lost, photos written") << End::DisplayLost << false << 1;
  }
  void programEndsWithoutEmptyFolders() {
    QFETCH(End, end);
    QFETCH(bool, held);
    QFETCH(int, status);
    XvfbDisplay display;
    if (!display.WhyNot().isEmpty()) QSKIP(qPrintable(display.WhyNot()));
    QTemporaryDir home;
    QProcess program;
    program_ends::Start(
        program,
        {CopyingPhoneProgram::kArgument, MakePhone(home.filePath("phones")), held ? "held" : "written"},
        home.path(), display);
    QByteArray said;
    QTRY_VERIFY_WITH_TIMEOUT((said += program.readAllStandardOutput()).contains("\n") ||
                                 program.state() == QProcess::NotRunning,
                             kDeadlineMs);
    // Whatever it said on stderr is looked at once it has ended.
    if (said != "ready\n") QFAIL((said + program.readAllStandardError()).constData());
    const QString copied = home.filePath("Pictures/Snapwick 1");
    QVERIFY(QFileInfo(copied).isDir());
    if (held) QCOMPARE(FilesUnder(copied), QStringList{});

    QElapsedTimer ending;
    ending.start();
    QVERIFY(program_ends::EndBy(end, program, display, kDeadlineMs));
    QVERIFY(program_ends::Ended(program, kDeadlineMs));
    qInfo("ended %lld ms after it was told to", ending.elapsed());
    const QByteArray errors = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QVERIFY2(program.exitCode() == status && !errors.contains("Sanitizer"), errors.constData());
    if (held) {
      QCOMPARE(FilesUnder(home.filePath("Pictures")), QStringList{});
    } else {
      QVERIFY(JpegsUnder(copied) >= 2);
      QCOMPARE(LeftOver(copied), QStringList{});
      QCOMPARE(DamagedFiles(copied), QStringList{});
    }
    const QStringList datas = QDir(home.filePath(".local/share")).entryList({"Snapwick *"}, QDir::Dirs);
    QCOMPARE(datas.size(), 1);
    const QString data = home.filePath(".local/share/" + datas.first());
    QVERIFY2(!QFile::exists(data + "/Temp") && !QFile::exists(data + "/Running.lock"), errors.constData());
  }

private:
  // A phone with the photos of NoiseDatabase, as a folder of the simulated library.
  static QString MakePhone(const QString& folder) {
    QList<QPair<QString, QByteArray>> files{{"Photos/Photo Database", NoiseDatabase(kPhotos, 3)}};
    const QMap<QString, QByteArray> thumbnails = NoiseFiles();
    for (auto it = thumbnails.cbegin(); it != thumbnails.cend(); ++it)
      files.append({"Photos/" + it.key(), it.value()});
    return SimPhone::Make(folder, "copied", {"DeviceName=Copied phone", "ProductVersion=4.2.1"}, files);
  }
};

int main(int argc, char** argv) {
  if (argc > 1 && qstrcmp(argv[1], CopyingPhoneProgram::kArgument) == 0)
    return CopyingPhoneProgram::Main(argc, argv);
  QApplication app(argc, argv);
  QuitWhileCopyingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_quit_while_copying.moc"
