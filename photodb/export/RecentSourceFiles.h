#pragma once
// The device files a run reads its photos from, held open between photos: the
// few it used last, so that the photos that share a thumbnail file do not
// each open it again, and no more, however many files the device holds: an
// original's file, which holds one photo, is let go of a few photos after its
// own (the worker that reads it holds it while it does). What the run lets go
// of is closed on a thread of its own (FileCloser): closing a file of a mounted
// volume waits for the volume.
//
// The reads of the files (by the workers) and their closes count among the
// device's calls, which its other readers share (an earlier copy, the
// summary's look at the photos): while one has waited long, the device does
// not answer.

#include <CallsInFlight.h>
#include <FileCloser.h>
#include <ReadOnlyFile.h>
#include <deque>
#include <memory>

class RecentSourceFiles {
public:
  // `deviceCalls`: the calls under way to the device the files are on; null: none but ours.
  explicit RecentSourceFiles(std::shared_ptr<platform::CallsInFlight> deviceCalls = nullptr);
  // What it holds goes to the closer too: a run may be left on the way.
  ~RecentSourceFiles();
  RecentSourceFiles(const RecentSourceFiles&) = delete;
  RecentSourceFiles& operator=(const RecentSourceFiles&) = delete;

  // `file` is read for the photo handed out now.
  void Use(std::shared_ptr<const ReadOnlyFile> file);
  // Lets go of `holder`, which may hold files (photos dropped from the queue).
  void LetGo(std::shared_ptr<const void> holder);
  // Lets go of every file held.
  void LetGoAll();
  // From now on, half as many files are held (one at least): the process has
  // no descriptor to spare.
  void KeepFewer();
  // True once every file let go of is closed.
  bool AllClosed() const { return _closer.Idle(); }
  // False while the files let go of wait for their close in numbers: the run
  // hands out no photo more until the volume has closed some.
  bool HasRoom() const { return _closer.HasRoom(); }
  // The device's calls under way.
  const std::shared_ptr<platform::CallsInFlight>& Calls() const { return _calls; }
  // A call to the device has waited WaitNotice::kAfterMs.
  bool NotAnswering() const;
  // Tells the running fiber's wait notice whether it has, as that changes.
  void TellNotAnswering();

private:
  std::deque<std::shared_ptr<const ReadOnlyFile>> _recent; // the latest first
  std::size_t _kept;
  platform::FileCloser _closer;
  std::shared_ptr<platform::CallsInFlight> _calls;
  bool _told = false;
};
