#pragma once
// Exports albums 1 and up of a loaded device the way the export page does:
// "<album folder>/<album title> <id>.jpg", names cleaned by Path, on the same
// pipeline of worker threads.

#include <FolderItem.h>
#include <QString>
#include <QStringList>
#include <memory>

class iPod;

class PhotoExport {
public:
  // `jobs`: worker threads, 0 for one per core.
  PhotoExport(std::shared_ptr<iPod> device, FolderItem outFolder, bool png, int jobs);

  // Returns false when any photo could not be written; Errors says which.
  bool Run();

  std::int64_t Photos = 0;
  std::int64_t Albums = 0;
  QStringList Errors;

private:
  std::shared_ptr<iPod> _device;
  FolderItem _out;
  bool _png = false;
  int _jobs = 0;
};
