#pragma once
// What a run counts, as the disk holds it: one file per photo written, the
// album folders that hold one, and the photos not copied by reason. A photo
// that lands on a file this run has written already (one photo in two albums
// of one cleaned title, or listed twice in one album) is copied with it and
// adds no file; when that file is taken out again, so is it.

#include "ExportJob.h"

#include <QHash>
#include <QString>
#include <array>
#include <cstdint>
#include <optional>

class ExportCounts {
public:
  // True for the first photo of the run that goes to the file `name` in the
  // album folder `folder`; a later one lands on that photo's file.
  bool Claim(const QString& folder, const QString& name);

  // The first photo of `folder`/`name` ended with `outcome` (any but Cancelled).
  void Count(const QString& folder, const QString& name, PhotoOutcome outcome);
  // A later photo of `folder`/`name` counts as the first one did: what it
  // counted as, or nothing when the first one was never counted.
  std::optional<PhotoOutcome> CountAgain(const QString& folder, const QString& name);
  // The file `folder`/`name` is not on the disk after all: it and the photos
  // copied with it are not copied, for `outcome`.
  void TakeOut(const QString& folder, const QString& name, PhotoOutcome outcome);
  // A photo that has no file to go to (no rendition to read) was not copied.
  void CountNotCopied(PhotoOutcome outcome);

  std::int64_t Files() const { return _files; }
  // Photos copied with a file of an earlier photo.
  std::int64_t Repeats() const { return _repeats; }
  std::int64_t AlbumFolders() const { return _albumFolders; }
  std::int64_t NotCopied(PhotoOutcome outcome) const { return _notCopied[static_cast<std::size_t>(outcome)]; }

private:
  struct File {
    std::optional<PhotoOutcome> Outcome; // none until its first photo counted
    std::int64_t Repeats = 0;            // photos copied with it
  };
  static QString Key(const QString& folder, const QString& name);
  void CountFile(const QString& folder, std::int64_t files);

  QHash<QString, File> _byFile;
  QHash<QString, std::int64_t> _filesInFolder;
  std::int64_t _files = 0;
  std::int64_t _repeats = 0;
  std::int64_t _albumFolders = 0;
  std::array<std::int64_t, kPhotoOutcomes> _notCopied{};
};
