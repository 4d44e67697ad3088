#include "Volumes.h"

#include "WindowThread.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <mutex>

namespace Volumes {
namespace {

// The media roots and the registered folders: set on the window's thread, read
// wherever device paths are resolved (on threads that open device files too).
struct Table {
  std::mutex Lock;
  QStringList Roots{QStringLiteral("/media"), QStringLiteral("/run/media"), QStringLiteral("/mnt")};
  QStringList Registered;
  std::uint64_t Changes = 0; // of either
};

Table& TheTable() {
  static Table table;
  return table;
}

QStringList Roots() {
  Table& table = TheTable();
  const std::lock_guard lock(table.Lock);
  return table.Roots;
}

QStringList Registered() {
  Table& table = TheTable();
  const std::lock_guard lock(table.Lock);
  return table.Registered;
}

template <class F> void Change(F change) {
  Table& table = TheTable();
  const std::lock_guard lock(table.Lock);
  change(table);
  ++table.Changes;
}

std::uint64_t TableChanges() {
  Table& table = TheTable();
  const std::lock_guard lock(table.Lock);
  return table.Changes;
}

bool UnderMediaRoot(const QString& mountPoint) {
  const QStringList roots = Roots();
  for (const QString& root : roots)
    if (mountPoint.startsWith(root + QLatin1Char('/')) && mountPoint.size() > root.size() + 1) return true;
  return false;
}

// A volume's name begins every ":"-separated path on it, so a ":" that its
// mount folder's name holds shows as "/" there, as the Mac shows such a name:
// no folder name can hold a "/", and nothing else would split the name.
QString BaseName(const QString& mountPoint) {
  QString name = QFileInfo(mountPoint).fileName();
  name.replace(QLatin1Char(':'), QLatin1Char('/'));
  return name.isEmpty() ? QStringLiteral("Volume") : name;
}

QString UniqueName(const QString& base, QSet<QString>& used) {
  QString name = base;
  for (int n = 2; used.contains(name.toCaseFolded()); ++n)
    name = base + QLatin1Char(' ') + QString::number(n);
  used.insert(name.toCaseFolded());
  return name;
}

// A child of `folder` named `name`, the exact name first, else ignoring case.
QString FindChild(const QString& folder, const QString& name) {
  const QString exact = folder + QLatin1Char('/') + name;
  if (QFileInfo::exists(exact)) return exact;
  const QStringList entries =
      QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  for (const QString& entry : entries)
    if (entry.compare(name, Qt::CaseInsensitive) == 0) return folder + QLatin1Char('/') + entry;
  return exact;
}

bool Inside(const QString& path, const QString& root) {
  return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// The path with symbolic links resolved; for a missing last part, its folder's.
QString Canonical(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  if (!canonical.isEmpty()) return canonical;
  const QFileInfo info(path);
  const QString folder = QFileInfo(info.path()).canonicalFilePath();
  return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + info.fileName();
}

// A volume of the table, before it is named: what it is, and where.
struct Found {
  QString Key; // the mount (its number and folder) or the registered folder
  QString MountPoint;
};

// The names the volumes of the last table read hold, by what each volume is.
struct HeldNames {
  std::mutex Mutex;
  QHash<QString, QString> ByVolume;
  std::uint64_t Changes = 0;
};

HeldNames& Held() {
  static HeldNames held;
  return held;
}

const QString kRegistered = QStringLiteral("registered ");

// A volume keeps the name it was given for as long as it stays in the table,
// and a name one of them holds is given to no other; a name is free again
// once its volume has gone. New volumes are named in table order. Without a
// mount table (it could not be read) the mounts keep their names unseen.
QList<VolumeInfo> Named(const QList<Found>& found, bool tableRead) {
  HeldNames& held = Held();
  const std::lock_guard lock(held.Mutex);
  QHash<QString, QString> kept;
  QSet<QString> used;
  if (!tableRead)
    for (auto it = held.ByVolume.cbegin(); it != held.ByVolume.cend(); ++it)
      if (!it.key().startsWith(kRegistered)) {
        kept.insert(it.key(), it.value());
        used.insert(it.value().toCaseFolded());
      }
  for (const Found& volume : found)
    if (const auto it = held.ByVolume.constFind(volume.Key); it != held.ByVolume.cend()) {
      kept.insert(volume.Key, it.value());
      used.insert(it.value().toCaseFolded());
    }
  QList<VolumeInfo> volumes;
  for (const Found& volume : found) {
    QString& name = kept[volume.Key];
    if (name.isEmpty()) name = UniqueName(BaseName(volume.MountPoint), used);
    volumes.append({name, volume.MountPoint});
  }
  if (held.ByVolume != kept) ++held.Changes;
  held.ByVolume = std::move(kept);
  return volumes;
}

} // namespace

QList<VolumeInfo> FromMounts(const QList<MountEntry>& mounts) {
  QList<Found> found;
  QSet<QString> seenPoints;
  auto add = [&](const QString& key, const QString& mountPoint) {
    if (seenPoints.contains(mountPoint)) return;
    seenPoints.insert(mountPoint);
    found.append({key, mountPoint});
  };
  for (const MountEntry& entry : mounts)
    if (UnderMediaRoot(entry.MountPoint))
      add(QString::number(entry.Id) + QLatin1Char(' ') + entry.MountPoint, entry.MountPoint);
  const QStringList registered = Registered();
  for (const QString& folder : registered)
    add(kRegistered + folder, folder);
  // A live system always has "/" mounted: an empty table is a failed read.
  return Named(found, !mounts.isEmpty());
}

namespace {

// The last list made, and what it was made from: it is made again only when
// the mount table, the media roots, the registered folders or the names held
// have changed since.
struct Listed {
  std::mutex Mutex;
  std::uint64_t Mounts = 0, Table = 0, Names = 0;
  VolumeListing Last;
};

Listed& TheListed() {
  static Listed listed;
  return listed;
}

std::uint64_t NameChanges() {
  HeldNames& held = Held();
  const std::lock_guard lock(held.Mutex);
  return held.Changes;
}

// The listing of `read`, or of a newer table where one was listed since it
// was read: a caller that read the table before another must not take the
// volumes (and their names) back to what it found.
VolumeListing ListingOf(const MountSnapshot& read) {
  Listed& listed = TheListed();
  const std::lock_guard lock(listed.Mutex);
  const MountSnapshot mounts =
      read.Generation == 0 || read.Generation >= listed.Mounts ? read : listed.Last.Mounts;
  const std::uint64_t table = TableChanges();
  if (listed.Last.Generation != 0 && mounts.Generation != 0 && mounts.Generation == listed.Mounts &&
      table == listed.Table && NameChanges() == listed.Names)
    return listed.Last;
  QList<VolumeInfo> volumes = FromMounts(mounts.Entries);
  listed.Mounts = mounts.Generation;
  listed.Table = table;
  listed.Names = NameChanges();
  listed.Last = {listed.Last.Generation + 1, std::move(volumes), mounts};
  return listed.Last;
}

} // namespace

VolumeListing Current() {
  return ListingOf(MountTable::Current());
}

VolumeListing Kept() {
  return ListingOf(MountTable::Kept());
}

QList<VolumeInfo> List() {
  return Current().Volumes;
}

int Count() {
  return static_cast<int>(List().size());
}

FolderItem Item(int index) {
  const QList<VolumeInfo> volumes = List();
  if (index < 0 || index >= volumes.size()) return {};
  return FolderItem(volumes[index].MountPoint);
}

FolderItem Root(const QString& volumeName) {
  for (const VolumeInfo& v : List())
    if (v.Name.compare(volumeName, Qt::CaseInsensitive) == 0) return FolderItem(v.MountPoint);
  return {};
}

FolderItem Resolve(const QString& macPath) {
  const QStringList parts = macPath.split(QLatin1Char(':'));
  if (parts.isEmpty() || parts.first().isEmpty()) return {};
  return ResolveInside(Root(parts.first()), parts.mid(1));
}

FolderItem ResolveInside(const FolderItem& root, const QStringList& parts) {
  if (root.IsNil()) return {};
  platform::RequireOffWindowThread("Volumes::ResolveInside");
  QStringList components;
  for (const QString& part : parts) {
    if (part.isEmpty()) continue;
    if (part == QLatin1String(".") || part == QLatin1String("..") || part.contains(QLatin1Char('/')) ||
        part.contains(QChar(0)))
      return {};
    components << part;
  }
  QString path = root.NativePath();
  for (qsizetype i = 0; i < components.size(); ++i) {
    if (!QFileInfo(path).isDir()) return {};
    path = FindChild(path, components[i]);
  }
  const QString canonicalRoot = QFileInfo(root.NativePath()).canonicalFilePath();
  const QString canonical = Canonical(path);
  if (canonicalRoot.isEmpty() || canonical.isEmpty() || !Inside(canonical, canonicalRoot)) return {};
  return FolderItem(path);
}

QString MacPathOf(const QString& nativePath, bool isFolder) {
  const QString path = QDir::cleanPath(nativePath);
  const VolumeInfo* best = nullptr;
  const QList<VolumeInfo> volumes = List();
  for (const VolumeInfo& v : volumes)
    if (Inside(path, v.MountPoint) && (!best || v.MountPoint.size() > best->MountPoint.size())) best = &v;
  if (!best) return {};
  QString relative = path.mid(best->MountPoint.size());
  if (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
  QString mac = best->Name + QLatin1Char(':');
  if (!relative.isEmpty()) mac += relative.split(QLatin1Char('/')).join(QLatin1Char(':'));
  if (isFolder && !relative.isEmpty()) mac += QLatin1Char(':');
  return mac;
}

QStringList MediaRoots() {
  return Roots();
}

void SetMediaRoots(const QStringList& roots) {
  QStringList clean;
  for (const QString& root : roots)
    clean << QDir::cleanPath(root);
  Change([&](Table& table) { table.Roots = clean; });
}

void Register(const QString& mountPoint) {
  const QString clean = QDir::cleanPath(mountPoint);
  Change([&](Table& table) {
    if (!table.Registered.contains(clean)) table.Registered << clean;
  });
}

void Unregister(const QString& mountPoint) {
  const QString clean = QDir::cleanPath(mountPoint);
  Change([&](Table& table) { table.Registered.removeAll(clean); });
}

void ClearRegistered() {
  Change([](Table& table) { table.Registered.clear(); });
}

} // namespace Volumes
