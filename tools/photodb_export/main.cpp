// photodb_export DEVICE-ROOT OUT-DIR [--png] [--jobs N]: the headless exporter
// (Help() tells what it does, its options and exit statuses). It prints
// "photos N albums M seconds S export-seconds E export-cpu-seconds U
// flush-seconds F flushed K peak-memory-mb P": the whole time, and of it the
// photos (with the processor time of all threads) and the flush of the K files
// and folders written; at every end but --help and a termination signal, with
// zeros where nothing was copied.
//
// The copies of the device's files go to a working copy in the temporary
// folder, which nothing outlives: see WorkingCopy.
#include "MadeFolders.h"
#include "PhotoExport.h"
#include "SignalEnd.h"
#include "WorkingCopy.h"

#include <AppServices.h>
#include <DestinationDisk.h>
#include <ErrorWords.h>
#include <Exceptions.h>
#include <HiddenName.h>
#include <NewFile.h>
#include <OpenFileLimit.h>
#include <ProgramEndWaits.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <Volumes.h>
#include <cstdio>
#include <iPod.h>
#include <memory>
#include <optional>

namespace {

struct Arguments {
  QString Root;
  QString Out;
  bool Png = false;
  int Jobs = 0;
  bool Help = false;
};

constexpr const char* kUsage = "usage: photodb_export DEVICE-ROOT OUT-DIR [--png] [--jobs N]\n"
                               "       photodb_export --help\n";

constexpr const char* kHelp =
    "\n"
    "Copies the photos of an iPod's volume the way Snapwick's export does, without a\n"
    "window: reads the photo database of the device whose volume is the folder\n"
    "DEVICE-ROOT (the folder that holds iPod_Control and Photos) and writes every\n"
    "photo of every album but the first into OUT-DIR, one folder per album, each\n"
    "photo as \"<album>/<album> <id>.jpg\", every file flushed to the disk.\n"
    "OUT-DIR, and the folders above it that are missing, are made only once the\n"
    "photo database has been read, and removed again when no photo was written,\n"
    "also when a termination signal ends the run (as far as the disk answers): a\n"
    "run that copies nothing leaves nothing behind.\n"
    "\n"
    "Options:\n"
    "  --png      write PNG files of the decoded colours instead of JPEG files\n"
    "  --jobs N   worker threads, 1 to 1024 (default: one per core)\n"
    "  --help     print this text and exit\n"
    "\n"
    "Standard output: one line, \"photos N albums M seconds S export-seconds E\n"
    "export-cpu-seconds U flush-seconds F flushed K peak-memory-mb P\" (photos and\n"
    "albums copied, the whole time, the time and processor time of the photos, the\n"
    "time of the last flush, the files and folders flushed, the peak memory); also\n"
    "for a run that refuses to start or is given wrong arguments (zeros). A run\n"
    "that SIGTERM, SIGINT or SIGHUP ends prints no line for that end.\n"
    "Standard error: the damage found in the photo database, each photo that was not\n"
    "copied, and the lines under the count of Snapwick's result page.\n"
    "\n"
    "Exit status:\n"
    "  0  every photo was copied\n"
    "  1  a photo could not be copied, a photo copied may not be whole on the disk\n"
    "     (its file or folder could not be flushed), the photo database was so\n"
    "     damaged that no photo could be copied, DEVICE-ROOT or its photo\n"
    "     database could not be read, OUT-DIR could not be made, or the system\n"
    "     would not start the thread that removes the working folder on a\n"
    "     termination signal (then nothing is read or made)\n"
    "  2  the arguments were wrong\n"
    "Ended by SIGTERM, SIGINT or SIGHUP, it has no exit status: it asks nothing new\n"
    "of the disk, removes its working folder and, once the disk has answered the\n"
    "calls under way (while it shows a sign of work every 2 seconds, 20 seconds at\n"
    "most), the hidden files of the photos it was writing and the empty folders it\n"
    "made; what may stay on a disk that does not answer is named on standard\n"
    "error. Then it ends by that signal.\n"
    "\n"
    "A disk that shows no sign of work for 2 seconds is told as not answering, and\n"
    "after 20 seconds (SNAPWICK_DISK_PATIENCE_MS milliseconds, where set) it is\n"
    "given up on: the run ends with status 1.\n";

int Usage() {
  std::fputs(kUsage, stderr);
  return 2;
}

int Help() {
  std::fputs(kUsage, stdout);
  std::fputs(kHelp, stdout);
  return 0;
}

std::optional<Arguments> Parse(const QStringList& args) {
  Arguments parsed;
  QStringList paths;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--help") || args[i] == QLatin1String("-h")) {
      parsed.Help = true;
      return parsed;
    } else if (args[i] == QLatin1String("--png")) {
      parsed.Png = true;
    } else if (args[i] == QLatin1String("--jobs") && i + 1 < args.size()) {
      bool ok = false;
      parsed.Jobs = args[++i].toInt(&ok);
      if (!ok || parsed.Jobs < 1 || parsed.Jobs > 1024) return std::nullopt;
    } else if (args[i].startsWith(QLatin1String("--"))) {
      return std::nullopt;
    } else {
      paths << args[i];
    }
  }
  if (paths.size() != 2) return std::nullopt;
  parsed.Root = QFileInfo(paths[0]).absoluteFilePath();
  parsed.Out = QFileInfo(paths[1]).absoluteFilePath();
  return parsed;
}

// The high-water mark of this program's resident memory. Not getrusage: its
// maximum keeps what the parent had when it started this process.
double PeakMemoryMB() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

// What the one line on standard output tells: nothing copied until a run says otherwise.
struct Count {
  std::int64_t Photos = 0;
  std::int64_t Albums = 0;
  double ExportSeconds = 0;
  double ExportCpuSeconds = 0;
  double FlushSeconds = 0;
  std::int64_t Flushed = 0;
};

// What a disk that does not answer may keep of the run: the files still
// under a hidden name, and the folders made, where empty.
void TellLeftBehind(const MadeFolders& made, const QString& out) {
  QStringList left = HiddenName::StandingPaths();
  const QStringList folders = made.Made();
  for (qsizetype i = 0; i < folders.size(); ++i)
    left << folders[i] + (i == 0 && made.Any() ? QStringLiteral(" (where empty, and the empty folders in it)")
                                               : QStringLiteral(" (where empty)"));
  if (left.isEmpty()) return;
  std::fprintf(stderr, "photodb_export: the disk of %s did not answer, so these may stay on it: %s\n",
               qPrintable(out), qPrintable(left.join(QStringLiteral(", "))));
  std::fflush(stderr);
}

// What the run leaves is tidied once the calls it left behind have come
// back, as long as the disk shows a sign of work every
// DestinationDisk::kAfterStopMs (PatienceMs() at most): the files still
// being written lose their hidden names, and the folders made that hold
// nothing go (`folders`), after the clean-ups the run itself left to the
// disk. False when the disk did not answer meanwhile.
enum class Folders { Keep, RemoveEmpty, RemoveForGood };
bool TidyUp(const std::shared_ptr<MadeFolders>& made, platform::DestinationDisk& disk, Folders folders) {
  disk.CleanUpOnceBack([made, folders] {
    NewFile::AbandonUnfinished();
    if (folders == Folders::RemoveEmpty) made->RemoveEmpty();
    if (folders == Folders::RemoveForGood) made->RemoveForGood();
  });
  return platform::ProgramEndWaits::AwaitAll(platform::DestinationDisk::PatienceMs());
}

// A termination signal: the run asks nothing more of the disk and says
// nothing more; what it leaves is tidied as far as the disk answers, and the
// signal ends the process.
void LeaveOnSignal(const std::shared_ptr<MadeFolders>& made, platform::DestinationDisk& disk) {
  disk.Hurry();
  disk.GiveUp();
  if (!TidyUp(made, disk, Folders::RemoveForGood)) TellLeftBehind(*made, disk.Folder());
}

// The disk told as it stops answering, at once: the count line comes only at the end.
void TellNotAnswering(platform::DestinationDisk& disk) {
  disk.Told = [folder = disk.Folder()](bool notAnswering) {
    if (notAnswering)
      std::fprintf(stderr, "photodb_export: the disk of %s is not answering\n", qPrintable(folder));
  };
}

// At every end, refusals and wrong arguments included, and before the empty
// output folders are removed: a disk that stopped answering holds the removal,
// and the line is out by then.
void PrintCount(const Count& count, const QElapsedTimer& timer) {
  std::printf(
      "photos %lld albums %lld seconds %.3f export-seconds %.3f export-cpu-seconds %.3f flush-seconds "
      "%.3f flushed %lld peak-memory-mb %.1f\n",
      static_cast<long long>(count.Photos), static_cast<long long>(count.Albums), timer.nsecsElapsed() / 1e9,
      count.ExportSeconds, count.ExportCpuSeconds, count.FlushSeconds, static_cast<long long>(count.Flushed),
      PeakMemoryMB());
  std::fflush(stdout);
}

int Export(const Arguments& args, const std::shared_ptr<MadeFolders>& made,
           const std::shared_ptr<platform::DestinationDisk>& disk, const std::shared_ptr<SignalEnd>& end,
           Count& count) {
  if (!QFileInfo(args.Root).isDir()) {
    std::fprintf(stderr, "photodb_export: no device folder %s\n", qPrintable(args.Root));
    return 1;
  }
  // The data folder: device database copies and "Temp".
  int error = 0;
  const std::optional<WorkingCopy> data = WorkingCopy::Make(FolderItem(QDir::tempPath()), error);
  if (!data) {
    std::fprintf(stderr, "photodb_export: cannot create the working folder in %s: %s\n",
                 qPrintable(QDir::tempPath()), qPrintable(platform::ErrorWords(error)));
    return 1;
  }
  if (!data->RemoveOnTerminationSignals([end] { end->Begin(); },
                                        [made, disk] { LeaveOnSignal(made, *disk); })) {
    std::fprintf(stderr, "photodb_export: the system would not start another thread, and without it a "
                         "termination signal would leave the working folder behind: nothing was copied\n");
    return 1;
  }
  StandInApp app{data->Folder()};
  SetApp(&app);
  Volumes::Register(args.Root);
  PhotoExport exporter(iPod::CreateiPod(FolderItem(args.Root)), FolderItem(args.Out), made, disk, args.Png,
                       args.Jobs);
  const bool ok = exporter.Run();
  end->Unless([&exporter] {
    if (!exporter.Damage.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(exporter.Damage));
    for (const QString& line : exporter.Errors)
      std::fprintf(stderr, "%s\n", qPrintable(line));
    if (!exporter.Detail.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(exporter.Detail));
  });
  count = {exporter.Photos,           exporter.Albums,       exporter.ExportSeconds,
           exporter.ExportCpuSeconds, exporter.FlushSeconds, exporter.Flushed};
  Volumes::Unregister(args.Root);
  SetApp(nullptr);
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  WorkingCopy::HoldTerminationSignals();
  platform::RaiseOpenFileLimit();
  QCoreApplication qtApp(argc, argv); // finds the image plug-ins
  QElapsedTimer timer;
  timer.start();
  const auto args = Parse(qtApp.arguments().mid(1));
  if (!args) {
    PrintCount({}, timer);
    return Usage();
  }
  if (args->Help) return Help();
  // Shared with the thread that waits for the signals, which may outlive main.
  const auto made = std::make_shared<MadeFolders>();
  const auto end = std::make_shared<SignalEnd>();
  const auto disk = platform::DestinationDisk::For(args->Out);
  TellNotAnswering(*disk);
  Count count;
  int status = 1;
  try {
    status = Export(*args, made, disk, end, count);
  } catch (const RuntimeException& e) {
    end->Unless([&e] { std::fprintf(stderr, "%s: %s\n", e.TypeName(), qPrintable(e.Message)); });
  } catch (const std::exception& e) {
    end->Unless([&e] { std::fprintf(stderr, "photodb_export: %s\n", e.what()); });
  }
  end->Unless([&] { PrintCount(count, timer); });
  // A file or folder put in place after the give-up goes again once its call
  // comes back, and the process could not end before that anyway: the files
  // on the disk are then those the count told.
  disk->AwaitChanges();
  // A run that copied photos asks nothing of the folders that hold them.
  if (TidyUp(made, *disk, count.Photos > 0 ? Folders::Keep : Folders::RemoveEmpty)) {
    end->Unless([] {});
    return status;
  }
  // The disk holds a call still: what the process would do as it exits
  // (remove the hidden names left) would wait for it too.
  end->Unless([&] {
    TellLeftBehind(*made, args->Out);
    std::fflush(nullptr);
    std::_Exit(status);
  });
  return status;
}
