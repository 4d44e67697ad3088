#pragma once
// A file or folder on the local disk, by absolute path. A default-made item is
// nil: every operation on it raises NilObjectException, as the code that relies
// on a missing item failing expects.

#include <QString>
#include <QStringList>
#include <cstdint>

class FolderItem {
public:
  FolderItem() = default;
  explicit FolderItem(const QString& nativePath);

  bool IsNil() const { return _path.isEmpty(); }
  explicit operator bool() const { return !IsNil(); }
  bool operator==(const FolderItem& other) const { return _path == other._path; }

  // The local path ("/media/user/IPOD/Photos").
  QString NativePath() const;
  // The path in the volume notation "Name:a:b" when the item lies on a
  // registered volume (folders end with ":"), else the local path.
  QString AbsolutePath() const;
  QString Name() const;

  // A child by name; names with "/", "\0", "." or ".." raise IOException.
  FolderItem Child(const QString& name) const;
  FolderItem Parent() const; // nil for "/"

  bool Exists() const;
  // True when anything stands under the name, a dangling symbolic link included.
  bool EntryExists() const;
  bool Directory() const;
  std::int64_t Length() const;  // 0 when missing
  QStringList Children() const; // names, sorted; empty when not a folder

  // Each returns false when it failed; none raises.
  bool CreateAsFolder() const;     // one level; true also when it already exists
  bool CreateAsFolderPath() const; // with missing parents
  bool Delete() const;             // a file or an empty folder
  bool DeleteRecursive() const;    // a folder with everything in it
  // Copies a file to `destination` through a temporary name in its folder and
  // renames it into place, so a short copy never stands under the final name.
  bool CopyFileTo(const FolderItem& destination) const;
  bool Rename(const QString& newName) const;
  bool MoveTo(const FolderItem& destination) const;

private:
  const QString& Path() const; // raises on nil
  QString _path;
};

// Writes `data` to `destination` through a temporary file and a rename.
bool WriteFileAtomically(const FolderItem& destination, const QByteArray& data);
