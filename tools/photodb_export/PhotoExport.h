#pragma once
// Exports albums 1 and up of a loaded device the way the export page does:
// "<album folder>/<album title> <id>.jpg", names cleaned by Path. A damaged
// photo database is told and what could be read is exported.

#include <FolderItem.h>
#include <QString>
#include <QStringList>
#include <memory>

class iPod;

class PhotoExport {
public:
  PhotoExport(std::shared_ptr<iPod> device, FolderItem outFolder, bool png);

  // Returns false when any photo could not be written (Errors says which), and
  // when the photo database was damaged so badly that no photo could be written.
  bool Run();

  int Photos = 0;
  int Albums = 0;
  QStringList Errors;
  // What was found damaged in the photo database; empty when nothing was.
  QString Damage;

private:
  void ExportAlbum(const QString& title, const std::vector<std::shared_ptr<class iPodImage>>& images);

  std::shared_ptr<iPod> _device;
  FolderItem _out;
  bool _png = false;
};
