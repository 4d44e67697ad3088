#include "ExportCounts.h"

// Folder names hold no "/": a key is split at its first.
QString ExportCounts::Key(const QString& folder, const QString& name) {
  return folder + QLatin1Char('/') + name;
}

QString ExportCounts::FolderOf(const QString& key) {
  return key.left(key.indexOf(QLatin1Char('/')));
}

// Until its result tells where its file stands, a name asked for stands for itself.
bool ExportCounts::Claim(const QString& folder, const QString& name) {
  const QString key = Key(folder, name);
  if (_onDisk.contains(key)) return false;
  _onDisk.insert(key, key);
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

PhotoOutcome ExportCounts::Count(const QString& folder, const QString& name, const QString& onDiskFolder,
                                 const QString& onDiskName, PhotoOutcome outcome) {
  const bool placed = outcome == PhotoOutcome::Written && !onDiskName.isEmpty();
  const QString diskFolder = placed ? onDiskFolder : folder;
  const QString key = Key(diskFolder, placed ? onDiskName : name);
  _onDisk.insert(Key(folder, name), key);
  File& file = _byFile[key];
  if (outcome != PhotoOutcome::Written) {
    if (!file.Outcome) file.Outcome = outcome;
    CountNotCopied(outcome);
    return outcome;
  }
  if (file.Outcome && *file.Outcome != PhotoOutcome::Written) {
    CountNotCopied(*file.Outcome);
    return *file.Outcome;
  }
  if (file.Outcome) {
    ++file.Repeats;
    ++_repeats;
  } else {
    file.Outcome = outcome;
    CountFile(diskFolder, 1);
  }
  return outcome;
}

std::optional<PhotoOutcome> ExportCounts::CountAgain(const QString& folder, const QString& name) {
  const QString asked = Key(folder, name);
  File& file = _byFile[_onDisk.value(asked, asked)];
  if (!file.Outcome) return std::nullopt;
  if (*file.Outcome != PhotoOutcome::Written) {
    CountNotCopied(*file.Outcome);
  } else {
    ++file.Repeats;
    ++_repeats;
  }
  return file.Outcome;
}

bool ExportCounts::TakeOut(const QString& folder, const QString& name, PhotoOutcome outcome) {
  const auto file = _byFile.find(Key(folder, name));
  if (file == _byFile.end() || file->Outcome != PhotoOutcome::Written) return false;
  CountFile(folder, -1);
  _repeats -= file->Repeats;
  _notCopied[static_cast<std::size_t>(outcome)] += 1 + file->Repeats;
  *file = {outcome, 0, false};
  return true;
}

void ExportCounts::CountNotCopied(PhotoOutcome outcome) {
  ++_notCopied[static_cast<std::size_t>(outcome)];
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
