/*
 * Reads the device's identity below a root folder held open: the iPod_Control/Device folder and
 * its SysInfo and SysInfoExtended files. Serial numbers and FireWire ids pulled from the files
 * become a sorted list of names, and each item's file-system facts are recorded beside it. Confirm
 * first compares those recorded facts with fresh ones and reads the files again only when
 * something changed. It tells a different device by its names, and it tells a look that ran out of
 * descriptors or memory as unknown rather than as a change.
 */
#include "DeviceDescription.h"

#include "BeneathFolder.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A description is a few kilobytes; what lies past this tells nothing more.
constexpr qsizetype kDescriptionBytes = 256 * 1024;
// A file that changes while it is read is read again, a few times at most.
constexpr int kReadTries = 3;

const QStringList& FileNames() {
  static const QStringList names = {QStringLiteral("SysInfo"), QStringLiteral("SysInfoExtended")};
  return names;
}

const QStringList& FolderParts() {
  static const QStringList parts = {QStringLiteral("iPod_Control"), QStringLiteral("Device")};
  return parts;
}

// One way of writing an id: "0x000a27…" and "000A27…" are the same.
QString Normal(QString value) {
  // " 0x000a27 " and "000A27" both become "000A27".
  value = value.trimmed().toUpper();
  return value.startsWith(QLatin1String("0X")) ? value.mid(2) : value;
}

// "Key: value" lines (SysInfo) and a property list's key and string (SysInfoExtended).
QStringList NamesIn(const QByteArray& bytes) {
  static const QRegularExpression line(QStringLiteral(R"(^\s*(pszSerialNumber|FirewireGuid)\s*:\s*(\S+))"),
                                       QRegularExpression::MultilineOption |
                                           QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression plist(
      QStringLiteral(R"(<key>\s*(SerialNumber|FireWireGUID)\s*</key>\s*<string>([^<]*)</string>)"),
      QRegularExpression::CaseInsensitiveOption);
  QStringList names;
  const QString text = QString::fromUtf8(bytes);
  // Both patterns run over the whole text, so each file may give names of either form. A key
  // containing "serial" gives "serial …" and any other gives "FireWire …": "FirewireGuid:
  // 0x000a27" becomes "FireWire 000A27".
  for (const QRegularExpression* form : {&line, &plist})
    for (auto it = form->globalMatch(text); it.hasNext();) {
      const QRegularExpressionMatch match = it.next();
      const QString value = Normal(match.captured(2));
      // An empty value, such as <string></string>, yields no name.
      if (value.isEmpty()) continue;
      names << (match.captured(1).contains(QLatin1String("serial"), Qt::CaseInsensitive)
                    ? QStringLiteral("serial ")
                    : QStringLiteral("FireWire ")) +
                   value;
    }
  return names;
}

// The bytes of the regular file held as `found`, when it lies on the root's
// mount; error when it cannot be read.
QByteArray Contents(const BeneathFolder::Found& found, int root, const QString& rootPath, bool confined,
                    int& error) {
  struct statx facts {
  }, rootFacts{};
  // Both held open, the two lie on one mount only if the kernel numbers them alike.
  if (::statx(found.Item.Get(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_MNT_ID, &facts) != 0 ||
      ::statx(root, "", AT_EMPTY_PATH, STATX_MNT_ID, &rootFacts) != 0) {
    error = errno;
    return {};
  }
  // A file that is not regular, or that lies on another mount than the root, is refused with
  // EINVAL and never opened.
  if (!S_ISREG(facts.stx_mode) || facts.stx_mnt_id != rootFacts.stx_mnt_id) {
    error = EINVAL;
    return {};
  }
  const HeldDescriptor file(BeneathFolder::OpenForReading(found, root, rootPath, confined));
  if (!file.IsValid()) {
    error = errno;
    return {};
  }
  // At most 256 KiB are read, at explicit offsets. EINTR is retried and end of file stops early,
  // so a 3 KB file leaves 3 KB after the truncate.
  QByteArray bytes(kDescriptionBytes, Qt::Uninitialized);
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t got =
        ::pread(file.Get(), bytes.data() + done, static_cast<std::size_t>(bytes.size() - done), done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return {};
    }
    if (got == 0) break;
    done += got;
  }
  bytes.truncate(done);
  return bytes;
}

} // namespace

// These errors mean the system could not look, not that the device lacks anything.
bool DeviceDescription::CannotLook(int error) {
  return error == EMFILE || error == ENFILE || error == ENOMEM;
}

DeviceDescription::Facts DeviceDescription::FactsAt(int root, const QString& relative) {
  struct statx found {};
  Facts facts;
  if (::statx(root, QFile::encodeName(relative).constData(), AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME | STATX_MNT_ID, &found) != 0) {
    // A folder on the way that is none: the item is not there either.
    facts.Error = errno == ENOTDIR ? ENOENT : errno;
    return facts;
  }
  facts.Mode = found.stx_mode & S_IFMT;
  facts.Inode = found.stx_ino;
  facts.Size = found.stx_size;
  facts.Mount = found.stx_mnt_id;
  facts.Major = found.stx_dev_major;
  facts.Minor = found.stx_dev_minor;
  facts.Modified = found.stx_mtime.tv_sec;
  facts.ModifiedNanoseconds = found.stx_mtime.tv_nsec;
  facts.Changed = found.stx_ctime.tv_sec;
  facts.ChangedNanoseconds = found.stx_ctime.tv_nsec;
  return facts;
}

DeviceDescription DeviceDescription::Read(int root, const QString& rootPath, bool confined, int& error) {
  DeviceDescription description;
  const BeneathFolder::Found folder = BeneathFolder::Find(root, rootPath, FolderParts(), confined);
  // When the folder is not found, its facts are taken at the exact spelling, so its appearance
  // later shows as a change.
  const QString at = folder.Item.IsValid() ? folder.Relative : FolderParts().join(QLatin1Char('/'));
  description._items.push_back({at, FactsAt(root, at)});
  for (const QString& name : FileNames()) {
    const BeneathFolder::Found found =
        BeneathFolder::Find(root, rootPath, FolderParts() + QStringList{name}, confined);
    Item item{found.Item.IsValid() ? found.Relative : QString(at + QLatin1Char('/') + name), {}};
    QByteArray bytes;
    int failed = found.Item.IsValid() ? 0 : found.Error;
    // Not there, or no folder on the way: nothing to read.
    const bool absent = !found.Named || failed == ENOENT;
    // The facts are taken before each read and compared after it. A file that changed during the
    // read is read again, three tries at most. After the last try its bytes are kept even if the
    // facts moved.
    for (int attempt = 0; attempt < kReadTries; ++attempt) {
      item.Seen = FactsAt(root, item.Relative);
      if (absent || failed != 0) break;
      bytes = Contents(found, root, rootPath, confined, failed);
      if (failed != 0 || FactsAt(root, item.Relative) == item.Seen) break;
    }
    // Running short of descriptors or memory abandons the whole description with that error.
    if (CannotLook(failed) || CannotLook(item.Seen.Error)) {
      error = CannotLook(failed) ? failed : item.Seen.Error;
      return {};
    }
    // A present but unreadable file adds a name of its own, so a later successful read differs in
    // names and Confirm reports it as Other.
    if (!absent && failed != 0) description._names << QStringLiteral("unreadable ") + name;
    description._names << NamesIn(bytes);
    description._items.push_back(std::move(item));
  }
  // Sorting and dropping duplicates make the list independent of file order and of an id repeated
  // in both files.
  description._names.sort();
  description._names.removeDuplicates();
  return description;
}

std::vector<DeviceDescription::Facts> DeviceDescription::FactsNow(int root, int& error) const {
  std::vector<Facts> now;
  for (const Item& item : _items) {
    now.push_back(FactsAt(root, item.Relative));
    // Only a lack of descriptors or memory is reported, as the last such error; other errors stay
    // inside the facts to be compared.
    if (CannotLook(now.back().Error)) error = now.back().Error;
  }
  return now;
}

DeviceDescription::Look DeviceDescription::Confirm(int root, const QString& rootPath, bool confined) {
  int error = 0;
  const std::vector<Facts> now = FactsNow(root, error);
  if (error != 0) return {Seen::Unknown, error};
  bool same = now.size() == _items.size();
  for (std::size_t i = 0; same && i < now.size(); ++i)
    same = now[i] == _items[i].Seen;
  // The usual case: unchanged facts confirm the device without reading any file.
  if (same) return {};
  DeviceDescription again = Read(root, rootPath, confined, error);
  if (error != 0) return {Seen::Unknown, error};
  // Changed ids mean another device, and the stored description stays as it was.
  if (again._names != _names) return {Seen::Other, 0};
  *this = std::move(again);
  return {};
}
