// photodb_export DEVICE-ROOT OUT-DIR [--png]
// Loads the device tree at DEVICE-ROOT as a mounted iPod and writes the photos
// of albums 1 and up into OUT-DIR; prints "photos N albums M seconds S". A
// damaged photo database is told on the error output; the exit status is 1
// when a photo could not be written or when nothing could be read at all.
#include "PhotoExport.h"

#include <AppServices.h>
#include <Exceptions.h>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <Volumes.h>
#include <cstdio>
#include <iPod.h>

namespace {

int Usage() {
  std::fprintf(stderr, "usage: photodb_export DEVICE-ROOT OUT-DIR [--png]\n");
  return 2;
}

int Export(const QString& root, const QString& out, bool png) {
  QElapsedTimer timer;
  timer.start();
  QTemporaryDir data; // the data folder: device database copies and "Temp"
  if (!data.isValid() || !QDir().mkpath(out)) {
    std::fprintf(stderr, "cannot create the working folders\n");
    return 1;
  }
  StandInApp app{FolderItem(data.path())};
  SetApp(&app);
  Volumes::Register(root);
  PhotoExport exporter(iPod::CreateiPod(FolderItem(root)), FolderItem(out), png);
  const bool ok = exporter.Run();
  if (!exporter.Damage.isEmpty()) std::fprintf(stderr, "%s\n", qPrintable(exporter.Damage));
  for (const QString& error : exporter.Errors)
    std::fprintf(stderr, "%s\n", qPrintable(error));
  std::printf("photos %d albums %d seconds %.3f\n", exporter.Photos, exporter.Albums,
              timer.nsecsElapsed() / 1e9);
  Volumes::Unregister(root);
  SetApp(nullptr);
  return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication qtApp(argc, argv); // finds the image plug-ins
  const QStringList args = qtApp.arguments().mid(1);
  if (args.size() < 2 || args.size() > 3 || (args.size() == 3 && args[2] != QLatin1String("--png")))
    return Usage();
  try {
    return Export(QFileInfo(args[0]).absoluteFilePath(), QFileInfo(args[1]).absoluteFilePath(),
                  args.size() == 3);
  } catch (const RuntimeException& e) {
    std::fprintf(stderr, "%s: %s\n", e.TypeName(), qPrintable(e.Message));
    return 1;
  }
}
