#pragma once
// Exports albums 1 and up of a loaded device the way the export page does:
// "<album folder>/<album title> <id>.jpg", names cleaned by Path, on the same
// pipeline of worker threads. A damaged photo database is told and what could
// be read is exported. The output folder is made (with the folders above it)
// only once the device's photo database was read, through MadeFolders, which
// takes them away again where no photo was written into them.

#include <DestinationDisk.h>
#include <FolderItem.h>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class ImageAlbum;
class MadeFolders;
class iPod;

class PhotoExport {
public:
  // `jobs`: worker threads, 0 for one per core. Every call to the disk of
  // `outFolder` goes through `disk`: one that stops answering (a USB stick
  // that hangs) is told as such on standard error after
  // DestinationDisk::kNotAnsweringMs without a sign of work, and given up on
  // after PatienceMs() without one, at any point of the copy; the photos
  // whose flush got no answer are told as ones it may not hold whole.
  PhotoExport(std::shared_ptr<iPod> device, FolderItem outFolder, std::shared_ptr<MadeFolders> made,
              std::shared_ptr<platform::DestinationDisk> disk, bool png, int jobs);

  // Returns false when any photo could not be copied (Detail says how many and
  // why, Errors which) or may not be whole on the disk, when the disk stopped
  // answering, when the photo
  // database was damaged so badly that no
  // photo could be written, and when nothing could be read or the output
  // folder could not be made (Errors says which).
  bool Run();

  std::int64_t Photos = 0;
  std::int64_t Albums = 0;
  // Where the time went: the photos (read, encoded, written) and the flush of
  // what was written to the disk.
  double ExportSeconds = 0;
  double ExportCpuSeconds = 0; // of all threads
  double FlushSeconds = 0;
  std::int64_t Flushed = 0; // files and folders flushed
  QStringList Errors;
  // The lines under the result page's count: the photos not copied and why.
  QString Detail;
  // What was found damaged in the photo database; empty when nothing was.
  QString Damage;

private:
  std::shared_ptr<iPod> _device;
  FolderItem _out;
  std::shared_ptr<MadeFolders> _made;
  std::shared_ptr<platform::DestinationDisk> _disk;
  bool _png = false;
  int _jobs = 0;
};
