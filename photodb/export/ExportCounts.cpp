#include "ExportCounts.h"

// Folder names hold no "/": a key is split at its first.
QString ExportCounts::Key(const QString& folder, const QString& name) {
  return folder + QLatin1Char('/') + name;
}

QString ExportCounts::FolderOf(const QString& key) {
  return key.left(key.indexOf(QLatin1Char('/')));
}

// Until the disk named its album folder, a name asked for stands for itself.
QString ExportCounts::DiskKey(const QString& folder, const QString& name) const {
  const QString onDisk = _folderOnDisk.value(folder, folder);
  return Key(onDisk, ExportJob::FileNameIn(folder, name, onDisk));
}

bool ExportCounts::Claim(const QString& folder, const QString& name) {
  const QString key = Key(folder, name);
  if (_claimed.contains(key)) return false;
  _claimed.insert(key);
  return true;
}

// An album folder counts while it holds a file of this run.
void ExportCounts::CountFile(const QString& folder, std::int64_t files) {
  std::int64_t& held = _filesInFolder[folder];
  const bool counted = held > 0;
  held += files;
  _files += files;
  _albumFolders += (held > 0) - counted;
}

// Adds (`sign` 1) or takes away (-1) what the record `file` counts.
void ExportCounts::Tally(const QString& key, const File& file, int sign) {
  if (!file.Outcome) return;
  if (*file.Outcome == PhotoOutcome::Written) {
    CountFile(FolderOf(key), sign);
    _repeats += sign * file.Repeats;
  } else {
    _notCopied[static_cast<std::size_t>(*file.Outcome)] += sign;
    _notCopiedRepeats += sign * file.Repeats;
  }
}

// The photos of `more` join the file `into`: a file written wins over a
// failure for it (its photos are copied with it), unless it was taken out since.
void ExportCounts::Join(File& into, const File& more) {
  if (!more.Outcome) return;
  if (!into.Outcome) {
    // A flush that failed before its photo was taken back in order marked
    // the record already.
    const bool unsettled = into.Unsettled;
    into = more;
    into.Unsettled = into.Unsettled || unsettled;
    return;
  }
  into.Repeats += 1 + more.Repeats;
  if (more.Outcome == PhotoOutcome::Written && !into.TakenOut) into.Outcome = PhotoOutcome::Written;
  into.Unsettled = into.Unsettled || more.Unsettled;
}

// Failures counted under the name asked for, now known to be of a file written.
void ExportCounts::Merge(const QString& from, const QString& into) {
  const File more = _byFile.take(from);
  Tally(from, more, -1);
  _writtenAfterAll += Add(into, more) == PhotoOutcome::Written && more.Outcome != PhotoOutcome::Written;
}

PhotoOutcome ExportCounts::Add(const QString& key, const File& more) {
  File& file = _byFile[key];
  const bool failed = file.Outcome && file.Outcome != PhotoOutcome::Written;
  Tally(key, file, -1);
  Join(file, more);
  Tally(key, file, 1);
  _writtenAfterAll += failed && file.Outcome == PhotoOutcome::Written && !file.TakenOut;
  return file.Outcome.value_or(PhotoOutcome::Cancelled);
}

void ExportCounts::TakesAs(const QString& asked, const QString& onDisk) {
  const bool unnamed = _notNamed.remove(asked);
  _folderOnDisk.insert(asked, onDisk);
  if (!unnamed || asked == onDisk) return;
  QStringList keys;
  for (auto file = _byFile.cbegin(); file != _byFile.cend(); ++file)
    if (FolderOf(file.key()) == asked) keys << file.key();
  for (const QString& key : keys)
    Merge(key, DiskKey(asked, key.mid(asked.size() + 1)));
}

QStringList ExportCounts::FoldersNotNamed() const {
  return _notNamed.values();
}

PhotoOutcome ExportCounts::Count(const QString& folder, const QString& name, const QString& onDiskFolder,
                                 const QString& onDiskName, PhotoOutcome outcome) {
  const bool placed = outcome == PhotoOutcome::Written && !onDiskName.isEmpty();
  if (placed)
    TakesAs(folder, onDiskFolder);
  else if (!_folderOnDisk.contains(folder))
    _notNamed.insert(folder);
  return Add(placed ? Key(onDiskFolder, onDiskName) : DiskKey(folder, name), File{outcome});
}

std::optional<PhotoOutcome> ExportCounts::CountAgain(const QString& folder, const QString& name) {
  const QString key = DiskKey(folder, name);
  const auto file = _byFile.find(key);
  if (file == _byFile.end() || !file->Outcome) return std::nullopt;
  Tally(key, *file, -1);
  ++file->Repeats;
  Tally(key, *file, 1);
  return file->Outcome;
}

// Its photos stay counted with it, as photos not copied.
bool ExportCounts::TakeOut(const QString& folder, const QString& name, PhotoOutcome outcome) {
  const QString key = Key(folder, name);
  const auto file = _byFile.find(key);
  if (file == _byFile.end() || file->Outcome != PhotoOutcome::Written) return false;
  Tally(key, *file, -1);
  file->Outcome = outcome;
  file->Unsettled = false;
  file->TakenOut = true;
  Tally(key, *file, 1);
  return true;
}

// Its photo may be counted later: it is still under way.
void ExportCounts::Unsettled(const QString& folder, const QString& name) {
  _byFile[Key(folder, name)].Unsettled = true;
}

void ExportCounts::Unsettled(const QString& folder) {
  _unsettledFolders.insert(folder);
}

std::int64_t ExportCounts::UnsettledPhotos() const {
  if (_unsettledFolders.contains(QString())) return _files + _repeats;
  std::int64_t photos = 0;
  for (auto file = _byFile.cbegin(); file != _byFile.cend(); ++file)
    if (file->Outcome == PhotoOutcome::Written &&
        (file->Unsettled || _unsettledFolders.contains(FolderOf(file.key()))))
      photos += 1 + file->Repeats;
  return photos;
}

std::int64_t ExportCounts::PhotosIn(const QString& folder) const {
  std::int64_t photos = 0;
  for (auto file = _byFile.cbegin(); file != _byFile.cend(); ++file)
    if (file->Outcome == PhotoOutcome::Written && FolderOf(file.key()) == folder) photos += 1 + file->Repeats;
  return photos;
}

QSet<QString> ExportCounts::FoldersWithFiles() const {
  QSet<QString> folders;
  for (auto folder = _filesInFolder.cbegin(); folder != _filesInFolder.cend(); ++folder)
    if (*folder > 0) folders.insert(folder.key());
  return folders;
}
