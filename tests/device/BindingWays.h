#pragma once
// The ways a device's binding to its volume is tested: with a watch on the
// volume's folder and without one (inotify refused, as where a desktop's
// programs have used up the user's instances), on this kernel and as on
// kernels that give no mount a number of its own (before 6.8) or cannot
// confine a walk to a folder (before 5.6). A test program that uses them
// enters a user namespace of its own first (see InotifyRefusal).

#include "InotifyRefusal.h"

#include <QTest>
#include <StandardFileSystem.h>
#include <VolumeMount.h>
#include <initializer_list>
#include <optional>
#include <vector>

struct BindingWay {
  const char* Name;
  bool Watch;
  VolumeMount::Kernel Kernel;
};

inline const std::vector<BindingWay>& BindingWays() {
  static const std::vector<BindingWay> ways = {
      {"watch", true, {}},
      {"no watch", false, {}},
      {"watch, kernel before 6.8", true, {false, true}},
      {"no watch, kernel before 6.8", false, {false, true}},
      {"no watch, kernel before 5.6", false, {false, false}},
  };
  return ways;
}

// What befalls the volumes in one row: its name, the steps ("a, b, …") and
// whether the device is gone after them.
struct BindingChange {
  const char* Name;
  const char* Steps;
  bool Gone;
};

// The columns "change", "gone" and "way" (an index of BindingWays), each
// change once in each way.
inline void AddBindingRows(std::initializer_list<BindingChange> changes) {
  QTest::addColumn<QString>("change");
  QTest::addColumn<bool>("gone");
  QTest::addColumn<int>("way");
  for (std::size_t way = 0; way < BindingWays().size(); ++way)
    for (const BindingChange& change : changes)
      QTest::addRow("%s: %s", BindingWays()[way].Name, change.Name)
          << QString::fromLatin1(change.Steps) << change.Gone << int(way);
}

// The column "way" (an index of BindingWays), one row for each way.
inline void AddWayRows() {
  QTest::addColumn<int>("way");
  for (std::size_t way = 0; way < BindingWays().size(); ++way)
    QTest::addRow("%s", BindingWays()[way].Name) << int(way);
}

// The way of row `way` (an index of BindingWays) in place while it lives.
class BindingWayInPlace {
public:
  explicit BindingWayInPlace(int way) : _way(BindingWays().at(static_cast<std::size_t>(way))), _inotify(_way.Watch) {
    VolumeMount::PretendKernel(_way.Kernel);
  }
  ~BindingWayInPlace() { VolumeMount::PretendKernel({}); }
  BindingWayInPlace(const BindingWayInPlace&) = delete;
  BindingWayInPlace& operator=(const BindingWayInPlace&) = delete;

  // Why this way cannot be had here, or nothing.
  QString WhyNot() const { return _inotify.WhyNot(); }

  // True when only what a volume holds of its own identity tells it from
  // another: no mount number of its own, no watch.
  bool OwnIdentityOnly() const { return !Unique() && !_way.Watch; }

  // Whether `fs` is bound as this way should bind it.
  void Verify(const StandardFileSystem& fs) const {
    using Guard = VolumeMount::Guard;
    QVERIFY(fs.Volume());
    QCOMPARE(fs.Volume()->Watched(), _way.Watch);
    QCOMPARE(fs.Volume()->GuardedBy(), Unique()     ? Guard::UniqueMountNumber
                                       : _way.Watch ? Guard::RootWatch
                                                    : Guard::OwnIdentity);
  }

private:
  bool Unique() const { return _way.Kernel.UniqueMountNumbers && VolumeMount::KernelNumbersMountsUniquely(); }

  const BindingWay& _way;
  InotifyForCase _inotify;
};
