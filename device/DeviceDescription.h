#pragma once
// An iPod's description of itself (iPod_Control/Device/SysInfo and
// SysInfoExtended): what in it names the one device, its serial number and
// its FireWire id, and what the file system says of its files and of their
// folder. The files are read once; a later look asks the file system only
// (fstatat: inode, size, modification and change time), and reads them again
// only where that has changed. A description rewritten by another program
// (a music manager writes SysInfoExtended) is the same device's as long as it
// names the same device; one that names another, none, or can no longer be
// read is not.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

class DeviceDescription {
public:
  // What a look found.
  enum class Seen {
    Same,   // the description of the device read before
    Other,  // another device's, none where there was one, or one that cannot be read
    Unknown // the look itself failed (Error says why): nothing is known of the device
  };
  struct Look {
    Seen Found = Seen::Same;
    int Error = 0;
  };

  // The description of the volume whose root folder is held open (not O_PATH)
  // as `root`, opened at `rootPath`; `confined` as for BeneathFolder::Find.
  // Error (out of descriptors or memory) when it could not be read.
  static DeviceDescription Read(int root, const QString& rootPath, bool confined, int& error);

  // What names the device ("serial 8K1234ABCDE", "FireWire 000A2700…"),
  // sorted; "unreadable SysInfo" for a file there that cannot be read.
  const QStringList& Names() const { return _names; }

  // Whether the volume at `root` still holds this description; a rewrite
  // that names the same device is taken in, so it is not read again.
  Look Confirm(int root, const QString& rootPath, bool confined);

private:
  // What the file system says of one item, by its path below the root.
  struct Facts {
    int Error = 0; // ENOENT: not there
    unsigned Mode = 0;
    std::uint64_t Inode = 0, Size = 0, Mount = 0;
    std::uint32_t Major = 0, Minor = 0;
    std::int64_t Modified = 0, Changed = 0;
    std::uint32_t ModifiedNanoseconds = 0, ChangedNanoseconds = 0;
    bool operator==(const Facts&) const = default;
  };
  struct Item {
    QString Relative; // as found below the root
    Facts Seen;
  };

  static Facts FactsAt(int root, const QString& relative);
  static bool CannotLook(int error);
  // The facts of every item now; Error where one could not be looked at.
  std::vector<Facts> FactsNow(int root, int& error) const;

  QStringList _names;
  std::vector<Item> _items; // the folder, then each file
};
