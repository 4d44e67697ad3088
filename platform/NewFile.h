#pragma once
// A new file in a held folder that takes its name only once all of it is
// written. Its bytes go to a file without a name (where the file system has
// them; else to a hidden temporary name beside), which Commit links into
// place; a file dropped before leaves nothing, even when the program dies.
// A hidden name is known to the process while it stands: the process that
// ends while a thread still writes such a file (one that nobody waits for)
// removes it as it ends (AbandonUnfinished), so no partial file stays beside
// the finished ones. Nothing is flushed to the disk unless Flush is asked for.

#include "FolderHandle.h"
#include "HiddenName.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>

class NewFile {
public:
  NewFile(FolderHandle folder, QString name, Access access);
  ~NewFile();
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;

  // Makes the file, still without its name.
  bool Create();
  int Descriptor() const { return _fd; }
  // Writes all of `data` at the end of what was written.
  bool Write(const char* data, std::int64_t size);
  // Writes the file's data through to the disk.
  bool Flush();
  // Puts the file in place under its name, replacing a file or link of that
  // name (never what a link points to). Closing it is part of it: a file whose
  // close fails is not left there.
  bool Commit();
  // The same into `folder`, another folder of the same file system: a file
  // can be written before the folder it goes into is made.
  bool CommitInto(const FolderHandle& folder);
  // The same under the name `name` there.
  bool CommitInto(const FolderHandle& folder, const QString& name);
  // Puts the file in place under its name or, when that is taken, under the
  // first free "<stem> 2<extension>", "<stem> 3<extension>", … beside it;
  // replaces nothing, not even a dangling link.
  bool CommitUnderFreeName();

  // Its name: once committed under a free name, the one it took.
  const QString& Name() const { return _name; }
  // Removes every hidden name that a file of this process still stands
  // under, and from then on refuses to make a file (ECANCELED): the process
  // is ending, and a thread still writing one is not waited for. A file that
  // loses its name so fails to be put in place. Runs by itself as the process
  // exits; a process ended by a signal calls it first. Any thread. The
  // probes that stand under hidden names go with them (HiddenName).
  static void AbandonUnfinished();

  // The errno of the failure, and what it means.
  int Error() const { return _error; }
  QString ErrorString() const;
  // The same, naming the file by `path`: where it is meant to stand, when
  // that is not the folder it is written in.
  QString ErrorString(const QString& path) const;

private:
  bool Fail(int error, const char* step);
  bool FailToCreate(int error);
  bool Close();
  bool Place(const FolderHandle& into, const QString& name, bool replace);
  const FolderHandle& Where() const { return _placedIn ? _placedIn : _folder; }
  bool PlaceUnnamed(const QByteArray& name, bool replace);
  bool PlaceNamed(const QByteArray& name, bool replace);
  bool MakeHidden(const std::function<int(const QByteArray& name)>& make, const FolderHandle& in);
  QString FreeName(int n) const;

  FolderHandle _folder;   // where it is made
  FolderHandle _placedIn; // where it is put in place
  QString _name;
  Access _access;
  int _fd = -1;
  HiddenName _hidden; // while the file stands under a hidden name
  int _error = 0;
  const char* _step = "";
};
