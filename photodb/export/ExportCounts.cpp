#include "ExportCounts.h"

QString ExportCounts::Key(const QString& folder, const QString& name) {
  return folder + QLatin1Char('/') + name;
}

bool ExportCounts::Claim(const QString& folder, const QString& name) {
  const QString key = Key(folder, name);
  if (_byFile.contains(key)) return false;
  _byFile.insert(key, {});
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

void ExportCounts::Count(const QString& folder, const QString& name, PhotoOutcome outcome) {
  _byFile[Key(folder, name)].Outcome = outcome;
  if (outcome == PhotoOutcome::Written)
    CountFile(folder, 1);
  else
    CountNotCopied(outcome);
}

std::optional<PhotoOutcome> ExportCounts::CountAgain(const QString& folder, const QString& name) {
  File& file = _byFile[Key(folder, name)];
  if (!file.Outcome) return std::nullopt;
  if (*file.Outcome != PhotoOutcome::Written) {
    CountNotCopied(*file.Outcome);
  } else {
    ++file.Repeats;
    ++_repeats;
  }
  return file.Outcome;
}

void ExportCounts::TakeOut(const QString& folder, const QString& name, PhotoOutcome outcome) {
  File& file = _byFile[Key(folder, name)];
  if (file.Outcome != PhotoOutcome::Written) return;
  CountFile(folder, -1);
  _repeats -= file.Repeats;
  _notCopied[static_cast<std::size_t>(outcome)] += 1 + file.Repeats;
  file = {outcome, 0};
}

void ExportCounts::CountNotCopied(PhotoOutcome outcome) {
  ++_notCopied[static_cast<std::size_t>(outcome)];
}
