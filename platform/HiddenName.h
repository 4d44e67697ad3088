#pragma once
// An entry the program makes under a hidden name of its own beside the
// user's files: a file still being written (NewFile), a probe that asks a
// disk whether it takes a new name or bytes. One generator names them all,
// ".snapwick-<kind>-<process>-<n><suffix>", and each is known to the process
// for as long as it stands: a process that ends while one stands (a thread
// nobody waits for still writes its file, a termination signal came)
// removes it as it ends (AbandonAll). One whose removal the disk refused
// stays known, so that the end of the process tries again.

#include "FolderHandle.h"

#include <QByteArray>
#include <QStringList>
#include <cstdint>
#include <functional>

class HiddenName {
public:
  enum class Entry { File, Folder };

  HiddenName() = default;
  // Removes the entry where it still stands.
  ~HiddenName();
  HiddenName(const HiddenName&) = delete;
  HiddenName& operator=(const HiddenName&) = delete;

  // The next hidden name of `kind` ("probe", "twin"; empty for a file being
  // written), ending in `suffix`. Short: a long album title already fills
  // most of what a name may hold.
  static QByteArray Next(const char* kind, const char* suffix = "");

  // Makes an entry in `in` under the next name of `kind` through `make`,
  // which answers as a system call does (negative with errno set), and
  // knows it from the same moment: a process that abandons its hidden names
  // meanwhile either removes it or never lets it be made. False with errno
  // set when `make` failed, ECANCELED once the names are abandoned.
  bool Make(const FolderHandle& in, Entry entry, const char* kind, const char* suffix,
            const std::function<int(const QByteArray& name)>& make);
  // Removes the entry; false with errno set where the disk refuses, and it
  // stays known.
  bool Remove();
  // The entry no longer stands under its hidden name: it was put in place
  // under another.
  void Forget();

  bool Stands() const { return !_name.isEmpty(); }
  const QByteArray& Name() const { return _name; }
  const FolderHandle& Folder() const { return _in; }

  // Removes every entry that stands under a hidden name of this process, and
  // from then on refuses to make one (ECANCELED): the process is ending.
  // Runs by itself as the process exits; a process ended by a signal calls it
  // first. Any thread.
  static void AbandonAll();
  static bool Abandoned();
  // The paths of the entries that stand now: what a disk that does not
  // answer may keep.
  static QStringList StandingPaths();

private:
  FolderHandle _in;
  QByteArray _name;
  Entry _entry = Entry::File;
  std::uint64_t _key = 0; // in the process's list of entries that stand
};
