#pragma once
// The store of the few facts that outlive a run: one dictionary, loaded from
// the file "Prefs" in the per-version data folder on first use and written back
// whole, optionally enciphered, on Save.
//
// File: "BPrefs", a big-endian 16-bit format version (0x0100), a flag byte
// (0x80: enciphered body), then the body, a dictionary record (BDictionary).
//
// A file that cannot be read or decoded is reported, renamed to
// "<name>.damaged" and replaced by an empty store, so one bad file never stops
// every later start.

#include "FolderItem.h"
#include "OrderedDictionary.h"

#include <QString>
#include <QVariant>
#include <cstdint>
#include <functional>

namespace BPrefs {

// When set, Save enciphers the body.
extern bool UseEncryption;
// Name of the file in the data folder; empty means "Prefs".
extern QString PreferenceFileName;
// Seed of the cipher key; empty means the seed of the settings entry CipherSeedSetting.
extern QString SeedKey;

inline const QString CipherSeedSetting = QStringLiteral("Prefs/CipherSeed");
QString DefaultCipherSeed();

constexpr std::uint16_t FormatVersion = 0x0100;
constexpr std::uint8_t EncipheredFlag = 0x80;

// Raises RuntimeException when the key is absent.
QVariant Value(const QVariant& key);
void SetValue(const QVariant& key, const QVariant& value);
bool HasKey(const QVariant& key);

void InitPrefs();
// Raises when the store is not loaded or holds a value that has no record;
// the file on disk is then left as it was.
void Save();
FolderItem PrefsFile();

std::int32_t AppVersionCode();
// Fields from the lowest bits: nonRelease 8, stage 2, bug 6, minor 6, major above;
// a part too large for its field spills into the next, as 32-bit arithmetic gives.
std::int32_t AppVersionCode(int major, int minor, int bug, int stage, int nonRelease);
QByteArray GenerateKey();
QByteArray GenerateKey(const QString& seed);

// Where a damaged file is reported; the default writes a warning to the console.
void SetProblemLog(std::function<void(const QString&)> log);
// Forgets the store in memory (the file stays); the next use loads it again.
void Release();

} // namespace BPrefs
