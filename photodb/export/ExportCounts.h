#pragma once
// What a run counts, as the disk holds it: one file per photo written, the
// album folders that hold one, and the photos not copied by reason. Files and
// folders are known by the names the disk gives them (a disk that takes two
// spellings as one gives them one folder and one file): a photo that lands
// on a file this run has written already (one photo in two albums of one
// folder on the disk, or listed twice in one album) is copied with it and
// adds no file; when that file is taken out again, so is it. Photos are
// handed out by the names the run asks for; what each name became on the
// disk is learnt from its first photo's result.

#include "ExportJob.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class ExportCounts {
public:
  // True for the first photo of the run asked to go to the file `name` in the
  // album folder `folder`; a later one lands on that photo's file.
  bool Claim(const QString& folder, const QString& name);

  // The first photo asked for as `folder`/`name` ended with `outcome` (any
  // but Cancelled); one written stands at `onDiskFolder`/`onDiskName`, where
  // another photo's file may stand already. What it counted as: a photo
  // written onto a file that was taken out meanwhile is not copied either.
  PhotoOutcome Count(const QString& folder, const QString& name, const QString& onDiskFolder,
                     const QString& onDiskName, PhotoOutcome outcome);
  // A later photo asked for as `folder`/`name` counts as the first one did:
  // what it counted as, or nothing when the first one was never counted.
  std::optional<PhotoOutcome> CountAgain(const QString& folder, const QString& name);
  // The file `folder`/`name` (on the disk) is not there after all: it and the
  // photos copied with it are not copied, for `outcome`. True when it counted.
  bool TakeOut(const QString& folder, const QString& name, PhotoOutcome outcome);
  // A photo that has no file to go to (no rendition to read) was not copied.
  void CountNotCopied(PhotoOutcome outcome);

  // The file `folder`/`name` stays on the disk though its flush failed; the
  // album folder `folder`, or every folder (an empty name), may not be
  // listed on the disk as it is: the photos in them may be lost.
  void Unsettled(const QString& folder, const QString& name);
  void Unsettled(const QString& folder);
  // The photos copied whose file or folder could not be flushed.
  std::int64_t UnsettledPhotos() const;
  // The photos copied into the album folder `folder` (on the disk).
  std::int64_t PhotosIn(const QString& folder) const;

  std::int64_t Files() const { return _files; }
  // Photos copied with a file of an earlier photo.
  std::int64_t Repeats() const { return _repeats; }
  std::int64_t AlbumFolders() const { return _albumFolders; }
  std::int64_t NotCopied(PhotoOutcome outcome) const { return _notCopied[static_cast<std::size_t>(outcome)]; }

private:
  struct File {
    std::optional<PhotoOutcome> Outcome; // none until its first photo counted
    std::int64_t Repeats = 0;            // photos copied with it
    bool Unsettled = false;              // it stays, though its flush failed
  };
  static QString Key(const QString& folder, const QString& name);
  static QString FolderOf(const QString& key);
  void CountFile(const QString& folder, std::int64_t files);

  QHash<QString, QString> _onDisk; // the key asked for: the file's on the disk
  QHash<QString, File> _byFile;    // by the key on the disk
  QHash<QString, std::int64_t> _filesInFolder;
  QSet<QString> _unsettledFolders; // an empty name: all of them
  std::int64_t _files = 0;
  std::int64_t _repeats = 0;
  std::int64_t _albumFolders = 0;
  std::array<std::int64_t, kPhotoOutcomes> _notCopied{};
};
