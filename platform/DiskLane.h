#pragma once
// What every copy to one folder shares (DestinationDisk): the calls under way
// to its disk and the signs that the disk works, and the thread that makes the
// calls handed to it, and the clean-ups left for when the disk answers again.
//
// The thread runs while a copy uses the disk or a task waits, and ends once
// neither is left: it is started again with the next task, not once per call.
// While it has no task it keeps the copies' time: a caller that makes its own
// calls (a program that does its photos on its main thread) may be the one the
// disk holds, and nobody else would tell it or give up on the disk.
//
// Signs of work: every call that ends, and, for a disk on a block device, its
// count of sectors written moving (BlockDeviceActivity). That count is looked
// at only once the calls under way have gone kLookAtSectorsMs without a sign,
// and then every kLookAtSectorsMs at most: never per call.

#include "BlockDeviceActivity.h"
#include "CallLane.h"
#include "CallsInFlight.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace platform {

class DestinationDisk;

class DiskLane : public CallLane, public std::enable_shared_from_this<DiskLane> {
public:
  static constexpr int kLookAtSectorsMs = 500;

  // The lane of `folder`, one for the whole process, never freed: a thread
  // that a disk keeps may still use it while the program's statics go.
  static std::shared_ptr<DiskLane> Of(const QString& folder);
  // Every lane made so far.
  static std::vector<std::shared_ptr<DiskLane>> All();

  CallsInFlight& Calls() { return _calls; }

  // `task` queued for the lane's thread, started where it does not run;
  // false, and `task` left as it was, when the system starts no thread.
  bool Post(std::function<void()>& task) { return CallLane::Post(task, shared_from_this()); }
  // The copies using the disk, whose time the idle thread keeps.
  void Join(DestinationDisk* copy);
  void Leave(DestinationDisk* copy);

  // Which block device holds the folder, asked of the disk once, by the
  // first caller to get here: from inside a call (it may wait for the disk).
  void LearnDevice();
  // Since when the calls under way have had no sign of work; nothing while
  // none is under way.
  std::optional<std::int64_t> QuietSince(std::int64_t now);

  // `cleanUp` is made on the lane's thread once no call to the disk is under
  // way; nobody waits for it but a program that ends, while the disk shows
  // signs of work (ProgramEndWaits).
  void CleanUpOnceBack(std::function<void()> cleanUp);
  // A call has ended: the clean-ups waiting for the calls to come back go now.
  void CallEnded();

protected:
  // While a copy uses the disk, its time is kept.
  bool Watches() const override { return !_copies.empty(); }
  void Watch() override;
  // What a call held (a folder nobody took) has ended on this thread too.
  void Served() override { CallEnded(); }

private:
  explicit DiskLane(QString folder);
  void MarkSectors(std::int64_t now, std::int64_t quiet, std::optional<std::int64_t>& since);

  const QString _folder;
  CallsInFlight _calls;
  std::vector<DestinationDisk*> _copies;        // that use the disk, under Lock
  std::vector<std::function<void()>> _cleanUps; // waiting for the calls to come back, under Lock
  std::atomic<bool> _cleanUpsWaiting{false};    // _cleanUps holds one: looked at after every call

  std::atomic<int> _learnt{0}; // 0: not yet, 1: being learnt, 2: _device holds it
  BlockDeviceActivity _device;
  std::mutex _sectorsLock;
  std::int64_t _sectorsReadAt = -1;
  std::uint64_t _sectors = 0;
};

} // namespace platform
