// photodb_parse_probe DEVICE-ROOT
// Loads the iPod tree at DEVICE-ROOT as the program does (local copy of the
// database, parse, links) on one core and prints what it cost (ParseProbe.h).
#include "ParseProbe.h"

#include <AppServices.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <Volumes.h>
#include <cstdio>
#include <iPod.h>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: photodb_parse_probe DEVICE-ROOT\n");
    return 2;
  }
  const QString root = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
  QTemporaryDir data;
  StandInApp stand{FolderItem(data.path())};
  SetApp(&stand);
  Volumes::Register(root);
  PinToOneCore();
  ResetPeak();
  const std::int64_t heap = HeapInUse(), resident = ResidentBytes("VmRSS");
  const double start = ProcessorMilliseconds();
  const auto device = iPod::CreateiPod(FolderItem(root));
  const double ms = ProcessorMilliseconds() - start;
  const auto albums = device->Photos();
  if (!albums || albums->Albums().empty()) {
    std::fprintf(stderr, "no albums were read\n");
    return 1;
  }
  PrintFigures(static_cast<unsigned>(albums->Albums().front()->ImageCount()),
               static_cast<unsigned>(albums->Albums().size()), ms, HeapInUse() - heap,
               ResidentBytes("VmHWM") - resident);
  return 0;
}
