#pragma once
// What the export hands its workers and gets back: one photo to read and turn
// into a file, or files and folders it wrote to flush to the disk.

#include "GlobalEnums.h"
#include "RenditionSource.h"

#include <FolderHandle.h>
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

class ExportFolders;

// The facts of a stored rendition that its bytes alone do not tell.
struct RenditionFacts {
  GlobalEnums::PixelFormat Format = GlobalEnums::PixelFormat::FullResolution;
  std::int32_t Width = 0; // the format table's size
  std::int32_t Height = 0;
  std::uint32_t FormatId = 0;
};

// The values count from 0 without gaps: a run keeps a tally indexed by them.
enum class PhotoOutcome {
  Written,      // the whole file is in place under its name, its size checked
  Unreadable,   // the rendition gives no picture
  Damaged,      // the photo database does not tell where its rendition is
  DiskFull,     // no space left (or the quota is used up)
  ReadOnly,     // the destination cannot be written to
  WriteFailed,  // any other failure of the file system
  FolderGone,   // the export folder or the album folder was moved, removed or replaced
  TooManyFiles, // the process had no descriptor left to open a file with
  NotRegular,   // its file on the device is a link, a pipe, a folder...: no regular file
  NoFile,       // its file is missing from the device
  NoFolder,     // so is the folder that should hold it
  NameRefused,  // the disk took none of the names its album folder or its file was asked under
  Cancelled,    // dropped after the export was stopped; no file left
};
inline constexpr int kPhotoOutcomes = static_cast<int>(PhotoOutcome::Cancelled) + 1;

// A file whose flush failed; it was removed where it still stood, unless its
// removal failed too.
struct UnflushedFile {
  QString Album; // the album folder's name on the disk
  QString Name;
  QString Path; // where it stood
  std::uint64_t Sequence = 0;
  int Error = 0;
  int RemoveError = 0;      // the removal's errno: the file stands there still
  bool NotAnswered = false; // its flush was given up on unanswered: the file stands, maybe not whole
};

// A folder whose flush failed: what it lists may not be on the disk.
struct UnflushedFolder {
  FolderItem Folder;
  int Error = 0;
};

struct ExportJob {
  enum class Kind { Photo, Flush };
  Kind JobKind = Kind::Photo;
  std::uint64_t Sequence = 0;
  RenditionFacts Facts;
  RenditionSource Source;                 // read by the worker that takes the photo
  std::shared_ptr<ExportFolders> Folders; // the export's folders
  QString Album;                          // the name of the album folder the file goes into
  QString FileName;                       // the file's name inside it: the album folder's, then the photo's
  // To flush: folders that list files flushed before.
  std::vector<FolderHandle> FoldersToFlush;
  std::int64_t Cost = 0;   // bytes of memory the job may take while it is under way
  bool OverBudget = false; // set by the pool: its cost went beyond the memory budget

  // The file's name in the album folder that the disk names `folder` (where
  // it takes Album as another spelling of that folder, or refused it): a
  // file named after its album folder is named after that one.
  QString FileNameIn(const QString& folder) const { return FileNameIn(Album, FileName, folder); }
  // The same for the file `fileName` asked for in the album folder `album`.
  static QString FileNameIn(const QString& album, const QString& fileName, const QString& folder) {
    if (folder == album || !fileName.startsWith(album)) return fileName;
    return folder + fileName.mid(album.size());
  }
};

struct ExportResult {
  ExportJob::Kind JobKind = ExportJob::Kind::Photo;
  std::uint64_t Sequence = 0;
  PhotoOutcome Outcome = PhotoOutcome::Written;
  QString Why;                  // the reason of any other outcome than Written
  std::vector<QString> Flushed; // of a flush: the paths that are on the disk now
  // Of a flush: the files that are not; each was removed where it still stood.
  std::vector<UnflushedFile> NotFlushed;
  // Of a photo written: its album folder and its file, as the disk names them
  // (a file of this run that stood there already, for a photo that landed on it).
  QString Folder;
  QString FileName;
  // Of a flush: the folders that are not on the disk.
  std::vector<UnflushedFolder> FoldersNotFlushed;
};

// A result that tells no more than these.
inline ExportResult ResultOf(ExportJob::Kind kind, std::uint64_t sequence, PhotoOutcome outcome,
                             QString why = {}) {
  ExportResult result;
  result.JobKind = kind;
  result.Sequence = sequence;
  result.Outcome = outcome;
  result.Why = std::move(why);
  return result;
}
