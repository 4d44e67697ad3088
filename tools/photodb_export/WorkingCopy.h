#pragma once
// The headless exporter's working copy: a folder of its own in the temporary
// folder, "photodb_export-<process id>-<random>", that holds the copies of the
// device's database and thumbnail files (its data folder). It goes when the
// exporter ends, also on SIGTERM, SIGINT and SIGHUP; one left by a run that was
// killed outright is removed by a later run once its process is gone.

#include <FolderHandle.h>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class WorkingCopy {
public:
  // Keeps SIGTERM, SIGINT and SIGHUP from ending the process where it stands:
  // called first thing, before any thread starts, so every thread inherits it.
  static void HoldTerminationSignals();

  // Removes the working copies of earlier runs whose process is gone, then
  // makes this run's in `temporaryFolder`; none when it cannot be made, and
  // `error` tells why.
  static std::optional<WorkingCopy> Make(const FolderItem& temporaryFolder, int& error);

  WorkingCopy(WorkingCopy&& other) noexcept;
  WorkingCopy& operator=(WorkingCopy&&) = delete;
  // Removes it.
  ~WorkingCopy();

  const FolderHandle& Folder() const { return _folder; }

  // From now on a termination signal does `first` (the run is told that it
  // ends), removes the working copy, then does `afterwards` (what the run
  // left on the disk is tidied, as far as the disk answers), and then ends
  // the process as the signal would have: nobody waits for a worker that a
  // device that does not answer holds in a read. False when the system would
  // not start the thread that waits for the signals: the exporter then does
  // not run at all, since without that thread a signal would leave the
  // working copy behind (removing a folder tree is no work for a signal
  // handler).
  bool RemoveOnTerminationSignals(std::function<void()> first, std::function<void()> afterwards) const;

  // The kind of that thread, for the tests' refusals (ThreadStart.h).
  static constexpr const char* kSignalThread = "signal watcher";

  // The working copies under `temporaryFolder` whose process is gone.
  static QStringList Stale(const FolderHandle& temporaryFolder);

private:
  WorkingCopy(FolderHandle parent, QString name, FolderHandle folder);

  FolderHandle _parent;
  QString _name;
  FolderHandle _folder;
};
