/*
 * Keeps the framework's markers in BPrefs, where a marker counts as set by its key alone, whatever
 * its value. Initialize acts once per run, switching the store to enciphered saving with the
 * source's seed, so the seed source must be set before the first mark or query. ResetForNewRun
 * undoes all of it and drops the loaded store.
 */
#include "FWSPrefs.h"

#include "BPrefs.h"

namespace FWSPrefs {

bool IsComputerInformationCreated = false;

namespace {
bool hasRun = false;
std::function<QString()> seedSource;

// The whole store is saved right after each mark, so the marker is on disk before the call
// returns.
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
  BPrefs::SeedKey = seedSource ? seedSource() : QString();
}

void SetProgramEncryptionSeedSource(std::function<QString()> source) { seedSource = std::move(source); }

void MarkEulaAgreed() { Mark(EulaKey); }
bool IsEulaAccepted() { return IsSet(EulaKey); }
void MarkFeedbackSent() { Mark(FeedbackKey); }
bool IsFeedbackSubmitted() { return IsSet(FeedbackKey); }

// The file name and seed are cleared along with the flags, and the store is released, so the next
// use loads the file afresh under default settings.
void ResetForNewRun() {
  hasRun = false;
  seedSource = nullptr;
  IsComputerInformationCreated = false;
  BPrefs::UseEncryption = false;
  BPrefs::SeedKey.clear();
  BPrefs::PreferenceFileName.clear();
  BPrefs::Release();
}

} // namespace FWSPrefs
