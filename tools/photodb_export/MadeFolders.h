#pragma once
// The folders the exporter made for its output (OUT-DIR and the missing
// folders above it), each noted before it is made, so that no end of the run
// leaves one of them empty behind: the normal end, a refusal, an exception and
// a termination signal, which the thread that waits for signals handles. Only
// empty folders go (rmdir, never a tree), and only those are asked to:
// whatever else was put there stays.

#include <QString>
#include <QStringList>
#include <functional>
#include <mutex>

class MadeFolders {
public:
  // Makes the folder `path` and the missing folders above it. False, with
  // errno telling why, when one could not be made, or once RemoveForGood ran.
  bool Make(const QString& path);
  // Whether OUT-DIR itself was made by this run.
  bool Any() const;
  // The folders made, the innermost first: what may stay of them, empty,
  // where the disk does not answer.
  QStringList Made() const;

  // Removes the folders made that hold nothing, the innermost first; inside
  // OUT-DIR first the empty folders of a run ended where it stood (its album
  // folders, made by this run too). Asks the destination's disk: the caller
  // has told what it has to tell before.
  void RemoveEmpty();
  // RemoveEmpty, and no folder is made from now on: for the end by a signal,
  // while the run's threads may still be making theirs.
  void RemoveForGood();

private:
  void RemoveEmptyLocked();
  void Note(const std::function<void()>& change);

  std::mutex _mutex;         // of the making and the removal
  mutable std::mutex _noted; // of what is noted as made, besides
  QStringList _made;         // the outermost first
  QString _out;              // OUT-DIR, when this run made it
  bool _closed = false;
};
