#pragma once
// What a run counts, as the disk holds it: one file per photo written, the
// album folders that hold one, and the photos not copied by reason. Files and
// folders are known by the names the disk gives them (a disk that takes two
// spellings as one gives them one folder and one file): a photo that lands
// on a file this run has written already (one photo in two albums of one
// folder on the disk, or listed twice in one album) is copied with it and
// adds no file; when that file is taken out again, so is it. Photos are
// handed out by the names the run asks for; what each album folder became on
// the disk is learnt from its first photo written (or from the disk, for an
// album none of whose photos was: TakesAs).
//
// One record per file on the disk, whichever album asked for it: a photo
// that failed and one of another album that then wrote that very file are
// one file, copied (the written result wins, and the failure goes); photos
// that failed for one file count as one file not copied, those beyond the
// first apart (NotCopiedRepeats). So the files copied and those not copied
// add up to the files a whole run makes.

#include "ExportJob.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <array>
#include <cstdint>
#include <optional>

class ExportCounts {
public:
  // True for the first photo of the run asked to go to the file `name` in the
  // album folder `folder`; a later one lands on that photo's file.
  bool Claim(const QString& folder, const QString& name);

  // The album folder asked for as `asked` is `onDisk` on the disk: what its
  // photos counted as under the name asked for joins the files there.
  void TakesAs(const QString& asked, const QString& onDisk);
  // The disk's name of the album folder asked for as `asked` is known.
  bool Named(const QString& asked) const { return _folderOnDisk.contains(asked); }
  // The album folders asked for whose photos failed while the disk's name
  // for them was not known.
  QStringList FoldersNotNamed() const;

  // The first photo asked for as `folder`/`name` ended with `outcome` (any
  // but Cancelled); one written stands at `onDiskFolder`/`onDiskName`, where
  // another photo's file may stand already. What it counted as: a failure
  // where a file of this run stands is copied with it; a photo written onto
  // a file that was taken out meanwhile is not copied either.
  PhotoOutcome Count(const QString& folder, const QString& name, const QString& onDiskFolder,
                     const QString& onDiskName, PhotoOutcome outcome);
  // A later photo asked for as `folder`/`name` counts as the first one did:
  // what it counted as, or nothing when the first one was never counted.
  std::optional<PhotoOutcome> CountAgain(const QString& folder, const QString& name);
  // The file `folder`/`name` (on the disk) is not there after all: it and the
  // photos copied with it are not copied, for `outcome`. True when it counted.
  bool TakeOut(const QString& folder, const QString& name, PhotoOutcome outcome);

  // The file `folder`/`name` stays on the disk though its flush failed; the
  // album folder `folder`, or every folder (an empty name), may not be
  // listed on the disk as it is: the photos in them may be lost.
  void Unsettled(const QString& folder, const QString& name);
  void Unsettled(const QString& folder);
  // The photos copied whose file or folder could not be flushed.
  std::int64_t UnsettledPhotos() const;
  // The photos copied into the album folder `folder` (on the disk).
  std::int64_t PhotosIn(const QString& folder) const;
  // The album folders (on the disk) that hold a file counted.
  QSet<QString> FoldersWithFiles() const;

  std::int64_t Files() const { return _files; }
  // Photos copied with a file of an earlier photo.
  std::int64_t Repeats() const { return _repeats; }
  std::int64_t AlbumFolders() const { return _albumFolders; }
  // Files not copied for `outcome`.
  std::int64_t NotCopied(PhotoOutcome outcome) const { return _notCopied[static_cast<std::size_t>(outcome)]; }
  // Photos not copied with a file counted among NotCopied already.
  std::int64_t NotCopiedRepeats() const { return _notCopiedRepeats; }
  // Files told as not copied that were written after all (by another
  // album's photo), so far.
  std::int64_t WrittenAfterAll() const { return _writtenAfterAll; }

private:
  struct File {
    std::optional<PhotoOutcome> Outcome; // none until its first photo counted
    std::int64_t Repeats = 0;            // photos beyond the first counted with it
    bool Unsettled = false;              // it stays, though its flush failed
    bool TakenOut = false;               // it was removed: a photo that lands on it finds nothing
  };
  static QString Key(const QString& folder, const QString& name);
  static QString FolderOf(const QString& key);
  QString DiskKey(const QString& folder, const QString& name) const;
  static void Join(File& into, const File& more);
  PhotoOutcome Add(const QString& key, const File& more);
  void Merge(const QString& from, const QString& into);
  void Tally(const QString& key, const File& file, int sign);
  void CountFile(const QString& folder, std::int64_t files);

  QSet<QString> _claimed;                // by the key asked for
  QHash<QString, QString> _folderOnDisk; // album folders: by the name asked for
  QSet<QString> _notNamed;               // album folders asked for, with failures, not yet named
  QHash<QString, File> _byFile;          // by the key on the disk
  QHash<QString, std::int64_t> _filesInFolder;
  QSet<QString> _unsettledFolders; // an empty name: all of them
  std::int64_t _files = 0;
  std::int64_t _repeats = 0;
  std::int64_t _albumFolders = 0;
  std::array<std::int64_t, kPhotoOutcomes> _notCopied{};
  std::int64_t _notCopiedRepeats = 0;
  std::int64_t _writtenAfterAll = 0;
};
