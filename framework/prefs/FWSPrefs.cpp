#include "FWSPrefs.h"

#include "BPrefs.h"

namespace FWSPrefs {

bool IsComputerInformationCreated = false;

namespace {
bool hasRun = false;

void Mark(const QString& key) {
  Initialize();
  BPrefs::SetValue(key, true);
  BPrefs::Save();
}

bool IsSet(const QString& key) {
  Initialize();
  return BPrefs::HasKey(key);
}
} // namespace

void Initialize() {
  if (hasRun) return;
  hasRun = true;
  BPrefs::UseEncryption = true;
  // The application sets no seed of its own, so the settings entry's seed is used.
  BPrefs::SeedKey.clear();
}

void MarkEulaAgreed() { Mark(EulaKey); }
bool IsEulaAccepted() { return IsSet(EulaKey); }
void MarkFeedbackSent() { Mark(FeedbackKey); }
bool IsFeedbackSubmitted() { return IsSet(FeedbackKey); }

void ResetForNewRun() {
  hasRun = false;
  IsComputerInformationCreated = false;
  BPrefs::UseEncryption = false;
  BPrefs::SeedKey.clear();
  BPrefs::PreferenceFileName.clear();
  BPrefs::Release();
}

} // namespace FWSPrefs
