// photodb_export DEVICE-ROOT OUT-DIR [--png] [--jobs N]
// Loads the device tree at DEVICE-ROOT as a mounted iPod and writes the photos
// of albums 1 and up into OUT-DIR with N worker threads (default: one per core);
// prints "photos N albums M seconds S export-seconds E export-cpu-seconds U
// flush-seconds F flushed K peak-memory-mb P": the whole time, and of it the
// photos (with the processor time of all threads) and the flush of the K files
// and folders written. A damaged photo
// database is told on the error output, and so is every photo that could not
// be copied, in the lines the result page shows; the exit status is 1 then,
// and when nothing could be read at all.
//
// The copies of the device's files go to a working copy in the temporary
// folder, which nothing outlives: see WorkingCopy.
#include "PhotoExport.h"
#include "WorkingCopy.h"

#include <AppServices.h>
#include <Exceptions.h>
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
};

int Usage() {
  std::fprintf(stderr, "usage: photodb_export DEVICE-ROOT OUT-DIR [--png] [--jobs N]\n");
  return 2;
}

std::optional<Arguments> Parse(const QStringList& args) {
  Arguments parsed;
  QStringList paths;
  for (qsizetype i = 0; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--png")) {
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
  // The data folder: device database copies and "Temp".
  const std::optional<WorkingCopy> data = WorkingCopy::Make(FolderItem(QDir::tempPath()));
  if (!data || !QDir().mkpath(args.Out)) {
    std::fprintf(stderr, "cannot create the working folders\n");
    return 1;
  }
  data->RemoveOnTerminationSignals();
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
  QCoreApplication qtApp(argc, argv); // finds the image plug-ins
  const auto args = Parse(qtApp.arguments().mid(1));
  if (!args) return Usage();
  try {
    return Export(*args);
  } catch (const RuntimeException& e) {
    std::fprintf(stderr, "%s: %s\n", e.TypeName(), qPrintable(e.Message));
    return 1;
  }
}
