// photodb_export DEVICE-ROOT OUT-DIR [--png] [--jobs N]: the headless exporter
// (Help() tells what it does, its options and exit statuses). It prints
// "photos N albums M seconds S export-seconds E export-cpu-seconds U
// flush-seconds F flushed K peak-memory-mb P": the whole time, and of it the
// photos (with the processor time of all threads) and the flush of the K files
// and folders written.
//
// The copies of the device's files go to a working copy in the temporary
// folder, which nothing outlives: see WorkingCopy.
#include "PhotoExport.h"
#include "WorkingCopy.h"

#include <AppServices.h>
#include <Exceptions.h>
#include <OpenFileLimit.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <Volumes.h>
#include <cstdio>
#include <iPod.h>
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
    "photo database has been read, and removed again when no photo was written:\n"
    "a run that copies nothing leaves nothing behind.\n"
    "\n"
    "Options:\n"
    "  --png      write PNG files of the decoded colours instead of JPEG files\n"
    "  --jobs N   worker threads, 1 to 1024 (default: one per core)\n"
    "  --help     print this text and exit\n"
    "\n"
    "Standard output: one line, \"photos N albums M seconds S export-seconds E\n"
    "export-cpu-seconds U flush-seconds F flushed K peak-memory-mb P\" (photos and\n"
    "albums copied, the whole time, the time and processor time of the photos, the\n"
    "time of the last flush, the files and folders flushed, the peak memory).\n"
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
    "  2  the arguments were wrong\n";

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

int Export(const Arguments& args) {
  QElapsedTimer timer;
  timer.start();
  if (!QFileInfo(args.Root).isDir()) {
    std::fprintf(stderr, "photodb_export: no device folder %s\n", qPrintable(args.Root));
    return 1;
  }
  // The data folder: device database copies and "Temp".
  const std::optional<WorkingCopy> data = WorkingCopy::Make(FolderItem(QDir::tempPath()));
  if (!data) {
    std::fprintf(stderr, "photodb_export: cannot create the working folder in %s\n",
                 qPrintable(QDir::tempPath()));
    return 1;
  }
  if (!data->RemoveOnTerminationSignals()) {
    std::fprintf(stderr, "photodb_export: the system would not start another thread, and without it a "
                         "termination signal would leave the working folder behind: nothing was copied\n");
    return 1;
  }
  StandInApp app{data->Folder()};
  SetApp(&app);
  Volumes::Register(args.Root);
  PhotoExport exporter(iPod::CreateiPod(FolderItem(args.Root)), FolderItem(args.Out), args.Png, args.Jobs);
  const bool ok = exporter.Run();
  if (!exporter.Damage.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(exporter.Damage));
  for (const QString& error : exporter.Errors)
    std::fprintf(stderr, "%s\n", qPrintable(error));
  if (!exporter.Detail.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(exporter.Detail));
  std::printf(
      "photos %lld albums %lld seconds %.3f export-seconds %.3f export-cpu-seconds %.3f flush-seconds "
      "%.3f flushed %lld peak-memory-mb %.1f\n",
      static_cast<long long>(exporter.Photos), static_cast<long long>(exporter.Albums),
      timer.nsecsElapsed() / 1e9, exporter.ExportSeconds, exporter.ExportCpuSeconds, exporter.FlushSeconds,
      static_cast<long long>(exporter.Flushed), PeakMemoryMB());
  Volumes::Unregister(args.Root);
  SetApp(nullptr);
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  WorkingCopy::HoldTerminationSignals();
  platform::RaiseOpenFileLimit();
  QCoreApplication qtApp(argc, argv); // finds the image plug-ins
  const auto args = Parse(qtApp.arguments().mid(1));
  if (!args) return Usage();
  if (args->Help) return Help();
  try {
    return Export(*args);
  } catch (const RuntimeException& e) {
    std::fprintf(stderr, "%s: %s\n", e.TypeName(), qPrintable(e.Message));
    return 1;
  }
}
