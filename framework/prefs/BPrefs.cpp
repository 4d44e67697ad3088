/*
 * Keeps the preferences in one in-memory dictionary, loaded from the prefs file on first use and
 * written back by Save. The file holds the six "BPrefs" magic bytes, a big-endian format version,
 * and a flag byte telling whether the body is enciphered. The body that follows is a BDictionary
 * dictionary record. Loading a damaged file does not fail: the problem is reported, the file is
 * moved aside, and the store starts empty. The cipher key comes from a seed through GenerateKey,
 * so reading needs the seed used for writing.
 */
#include "BPrefs.h"

#include "AppServices.h"
#include "BDictionary.h"
#include "Exceptions.h"
#include "NewFile.h"
#include "Settings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QtEndian>
#include <optional>

namespace BPrefs {

// Only Save reads this; Decode goes by the flag in the file, so a file written either way still
// loads.
bool UseEncryption = false;
QString PreferenceFileName;
QString SeedKey;

namespace {

std::optional<OrderedDictionary> gStore;
std::function<void(const QString&)> gProblemLog;

const QByteArray Magic("BPrefs");
// Six magic bytes, two version bytes and one flag byte.
constexpr qsizetype HeaderSize = 9;
// Far beyond what a few markers take; keeps a stray huge file out of memory.
constexpr std::int64_t MaxFileSize = 16 * 1024 * 1024;

void Report(const QString& text) {
  if (gProblemLog)
    gProblemLog(text);
  else
    qWarning("%s", qUtf8Printable(text));
}

OrderedDictionary& Store() {
  // Loads on first use, so Value, SetValue and HasKey need no explicit setup.
  InitPrefs();
  if (!gStore) throw RuntimeException(QStringLiteral("The preferences could not be loaded"));
  return *gStore;
}

QByteArray ReadAll(const FolderItem& file) {
  if (file.Length() > MaxFileSize)
    throw RecordFormatException(QStringLiteral("%1: expected at most %2 bytes, found %3")
                                    .arg(file.Name())
                                    .arg(MaxFileSize)
                                    .arg(file.Length()));
  QFile f(file.NativePath());
  if (!f.open(QIODevice::ReadOnly))
    throw IOException(QStringLiteral("%1: %2").arg(file.Name(), f.errorString()));
  return f.readAll();
}

OrderedDictionary Decode(const QByteArray& data) {
  if (data.size() < HeaderSize || !data.startsWith(Magic))
    throw RecordFormatException(
        QStringLiteral("Header at offset 0: expected \"BPrefs\", version and flag (9 bytes)"));
  const std::uint16_t version = qFromBigEndian<std::uint16_t>(data.constData() + 6);
  // Newer versions up to 0x7FFF are accepted; older ones are not.
  if (version < FormatVersion || version > 0x7FFF)
    throw RecordFormatException(
        QStringLiteral("Format version at offset 6: expected 0x0100..0x7FFF, found 0x%1")
            .arg(version, 4, 16, QChar('0')));
  QByteArray body = data.mid(HeaderSize);
  if (static_cast<std::uint8_t>(data[8]) == EncipheredFlag) body = BDictionary::Decrypt(body, GenerateKey());
  auto dictionary = BDictionary::Convert(body);
  if (!dictionary)
    throw RecordFormatException(QStringLiteral("Body at offset 9: no dictionary record found"));
  return *dictionary;
}

void MoveAside(const FolderItem& file) {
  // An older damaged copy is deleted first, so only the latest one is kept. A failed rename is
  // reported, not raised.
  const QString asideName = file.Name() + QStringLiteral(".damaged");
  const FolderItem aside = file.Parent().Child(asideName);
  if (aside.Exists()) aside.Delete();
  if (!file.Rename(asideName)) Report(QStringLiteral("Could not move %1 aside").arg(file.NativePath()));
}

QByteArray Md5(const QByteArray& bytes) {
  return QCryptographicHash::hash(bytes, QCryptographicHash::Md5);
}

} // namespace

const QString BuiltInSeed = QStringLiteral("Fenwold:Snapwick:7Qx!2011");

QString DefaultCipherSeed() {
  return Settings::Text(CipherSeedSetting, BuiltInSeed);
}

FolderItem PrefsFile() {
  if (PreferenceFileName.isEmpty()) PreferenceFileName = QStringLiteral("Prefs");
  return App().ApplicationData().Child(PreferenceFileName);
}

void InitPrefs() {
  const FolderItem file = PrefsFile();
  if (gStore) return;
  // A missing file gives an empty store and reports nothing.
  if (!file.Exists()) {
    gStore = OrderedDictionary();
    return;
  }
  QString problem;
  // Any RuntimeException from reading or decoding, including a failed decipher, sets the file
  // aside.
  try {
    gStore = Decode(ReadAll(file));
    return;
  } catch (const RuntimeException& e) {
    problem = e.Message;
  }
  Report(QStringLiteral("The preferences file %1 is damaged and was set aside: %2")
             .arg(file.NativePath(), problem));
  MoveAside(file);
  gStore = OrderedDictionary();
}

QVariant Value(const QVariant& key) {
  return Store().Value(key);
}

void SetValue(const QVariant& key, const QVariant& value) {
  Store().SetValue(key, value);
}

bool HasKey(const QVariant& key) {
  return Store().HasKey(key);
}

void Save() {
  const FolderItem file = PrefsFile();
  if (!gStore) throw RuntimeException(QStringLiteral("The preferences are saved before they were loaded"));
  // The version is stamped on every save, so the file records the version that last wrote it.
  gStore->SetValue(QStringLiteral("app_vers"), AppVersionCode());
  QByteArray body = BDictionary::Convert(*gStore);
  if (UseEncryption) body = BDictionary::Encrypt(body, GenerateKey());
  QByteArray data = Magic;
  data.append(char(FormatVersion >> 8)).append(char(FormatVersion & 0xFF));
  data.append(char(UseEncryption ? EncipheredFlag : 0x00)).append(body);
  // Readable by the user alone, written whole and then linked in: a failed
  // save leaves the file as it was.
  NewFile out(App().ApplicationDataHandle(), file.Name(), Access::Private);
  // The chain stops at the first step that fails.
  if (!out.Create() || !out.Write(data.constData(), data.size()) || !out.Flush() || !out.Commit())
    throw IOException(QStringLiteral("Could not write %1: %2").arg(file.NativePath(), out.ErrorString()));
}

std::int32_t AppVersionCode(int major, int minor, int bug, int stage, int nonRelease) {
  // Unsigned arithmetic wraps like the 32-bit signed arithmetic the code was defined with.
  std::uint32_t code = static_cast<std::uint32_t>(major);
  // Fields run from low to high: 8 bits for nonRelease, 2 for stage, 6 for bug, 6 for minor, and
  // the rest for major. For example, 2, 1, 3, 3, 0 gives ((2*64+1)*64+3)*4+3 = 33039, times 256 =
  // 8457984. Larger values spill into the next field.
  code = code * 64 + static_cast<std::uint32_t>(minor);
  code = code * 64 + static_cast<std::uint32_t>(bug);
  code = code * 4 + static_cast<std::uint32_t>(stage);
  code = code * 256 + static_cast<std::uint32_t>(nonRelease);
  return static_cast<std::int32_t>(code);
}

std::int32_t AppVersionCode() {
  const QStringList parts = App().LongVersion().split(QLatin1Char('.'));
  // Missing or non-numeric parts count as 0.
  const auto part = [&](int i) { return i < parts.size() ? parts[i].toInt() : 0; };
  constexpr int FinalStage = 3;
  return AppVersionCode(part(0), part(1), part(2), FinalStage, 0);
}

QByteArray GenerateKey(const QString& seed) {
  const QByteArray seedBytes = seed.toUtf8();
  if (seedBytes.isEmpty()) throw RuntimeException(QStringLiteral("The cipher seed is empty"));
  // Five MD5 digests, each taken over the chain so far plus a piece of the seed, make an 80-byte
  // chain.
  QByteArray chain = Md5(seedBytes + seed.left(3).toUtf8());
  chain += Md5(chain + QByteArray::number(static_cast<qint64>(seedBytes.size()) * 17));
  chain += Md5(chain + seed.mid(4, 4).toUtf8());
  chain += Md5(chain + seedBytes);
  chain += Md5(chain + seed.right(3).toUtf8());
  // A 10-byte seed gives 52 + 1021 % 10 = 53 bytes, taken from byte 3 on. The key is always at
  // least 52 bytes, so Schedule's minimum is always met.
  const qsizetype length = 52 + 1021 % seedBytes.size();
  return chain.mid(3, length);
}

QByteArray GenerateKey() {
  QString seed = SeedKey.isEmpty() ? DefaultCipherSeed() : SeedKey;
  // An empty seed gives no key length; the built-in seed stands in for it.
  if (seed.isEmpty()) seed = BuiltInSeed;
  return GenerateKey(seed);
}

void SetProblemLog(std::function<void(const QString&)> log) {
  gProblemLog = std::move(log);
}

void Release() {
  // The next access reloads from the file, dropping unsaved changes.
  gStore.reset();
}

} // namespace BPrefs
