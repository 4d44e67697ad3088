// musicdb_dump MOUNTED_IPOD_FOLDER
// Loads the folder as a mounted iPod with the music switch on and prints its
// music database as one JSON document. Exit status 2 when the database is
// damaged (what could be read is printed, the first damage named on standard
// error); 1, with a message on standard error, when no music database could be read.
#include "MusicDbJson.h"

#include <AppServices.h>
#include <Exceptions.h>
#include <ListContainerHeader.h>
#include <MusicDatabase.h>
#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <Volumes.h>
#include <algorithm>
#include <cstdio>
#include <iPod.h>
#include <iTunesDBRoot.h>

namespace {

constexpr int kDamaged = 2;

// Whether the root read any section: a root whose header check failed reads
// none, and bytes after the root header that are no section read as one failed.
bool AnySectionRead(const iTunesDBRoot& root) {
  const auto& sections = root.ChildSections();
  return std::any_of(sections.begin(), sections.end(),
                     [](const auto& section) { return section->HeaderPassed(); });
}

int Dump(const QString& root) {
  QTemporaryDir data; // the data folder, where the database is copied to be read
  if (!data.isValid()) {
    std::fprintf(stderr, "cannot create a working folder\n");
    return 1;
  }
  StandInApp app{FolderItem(data.path())};
  SetApp(&app);
  Volumes::Register(root);
  const auto device = iPod::CreateiPod(FolderItem(root));
  device->ParseMusicDB = true;
  device->ParsePhotoDB = false; // read once already, when the device object was made
  device->Refresh();
  Volumes::Unregister(root);
  SetApp(nullptr);
  const auto music = device->iTunesDB();
  if (!music || !music->DatabaseRoot || !AnySectionRead(*music->DatabaseRoot)) {
    std::fprintf(stderr, "no music database could be read from \"%s\"\n", qPrintable(root));
    return 1;
  }
  const bool damaged = music->Damage().Any();
  if (damaged)
    std::fprintf(stderr, "the music database is damaged: %s (%d findings); printing what could be read\n",
                 qPrintable(music->Damage().First()), music->Damage().Count());
  if (!MusicDbJson::Dump(*music, stdout) || std::fflush(stdout) != 0) return 1;
  return damaged ? kDamaged : 0;
}

} // namespace

int main(int argc, char** argv) {
  QCoreApplication qtApp(argc, argv);
  const QStringList args = qtApp.arguments().mid(1);
  if (args.size() != 1 || !QFileInfo(args[0]).isDir()) {
    std::fprintf(stderr, "usage: musicdb_dump MOUNTED_IPOD_FOLDER\n");
    return 1;
  }
  try {
    return Dump(QFileInfo(args[0]).absoluteFilePath());
  } catch (const RuntimeException& e) {
    std::fprintf(stderr, "%s: %s\n", e.TypeName(), qPrintable(e.Message));
    return 1;
  }
}
