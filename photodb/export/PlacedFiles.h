#pragma once
// The photo files a run has put in its album folders, by the names the disk
// knows them by (the album folder's name on the disk, then the file's): a
// photo whose file stands there already, put by this run, lands on it and is
// not written again. A disk that takes two spellings as one name (letter
// case, Unicode forms) gives two albums one folder (ExportFolders), and the
// files in it, named after that folder, one name for one photo. Workers
// share it: a worker that comes to a file another is putting in place waits
// until it stands, or until it failed, when it puts its own there.

#include <QHash>
#include <QString>
#include <condition_variable>
#include <mutex>

class PlacedFiles {
public:
  // True when the caller is to put the file `name` in the album folder
  // `folder`, and tells Placed once it did or failed; false when a file of
  // this run stands there already.
  bool Claim(const QString& folder, const QString& name);
  // The caller's file `folder`/`name` stands (`placed`) or could not be put there.
  void Placed(const QString& folder, const QString& name, bool placed);

private:
  static QString Key(const QString& folder, const QString& name);

  std::mutex _lock;
  std::condition_variable _settled;
  QHash<QString, bool> _files; // false while its worker puts it in place
};
