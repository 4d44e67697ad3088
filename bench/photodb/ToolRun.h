#pragma once
// Runs a command-line tool as a whole process and times it: wall clock and the
// processor time of the process (all its threads), optionally pinned to one core.

#include <QString>
#include <QStringList>
#include <sched.h>
#include <vector>

struct ToolRun {
  bool Ok = false;
  double WallSeconds = 0;
  double CpuSeconds = 0;
  QString Output; // what it printed, trimmed
};

// `cores`: how many cores it may use, counted from the bench's first one; 0 for all.
ToolRun RunTool(const QString& program, const QStringList& arguments, int cores = 0);
// Several runs of one command, each after the disk has been flushed of what
// came before and each writing into a folder of its own (the last argument
// with a number appended), which the caller removes when it is done with the
// tree: a file system without a journal scans the inodes deleted in the last
// seconds for every file it creates, so files made where many were just
// deleted cost several times as much, and that would be measured instead of
// the exporters.
struct ToolRuns {
  bool Ok = false; // every run ended well
  std::vector<ToolRun> Each;
  // The least of a figure over the runs: on a shared machine the others measure the neighbours.
  double Wall() const;
  double Cpu() const;
  // Of a number the tool printed ("export-seconds"); -1 when it printed none.
  double Least(const QString& key) const;
};
ToolRuns RunsOf(int runs, const QString& program, QStringList arguments, int cores = 0);
// Two commands in turn, A B A B ..., the same way: both meet the same load
// while the speed of a shared machine drifts.
struct RunsInTurn {
  ToolRuns A, B;
};
RunsInTurn InTurn(int runs, const QString& a, QStringList aArguments, const QString& b,
                  QStringList bArguments, int cores);
// The machine's load average over the last minute: beside every figure.
double LoadAverage();

// Pins this process, while it lives, to the core a tool run with `cores` 1 gets.
class PinnedToOneCore {
public:
  PinnedToOneCore();
  ~PinnedToOneCore();
  PinnedToOneCore(const PinnedToOneCore&) = delete;
  PinnedToOneCore& operator=(const PinnedToOneCore&) = delete;

private:
  cpu_set_t _before;
};
// A folder not used before: `stem` with a number appended.
QString FreshFolder(const QString& stem);
// The number in `output` after `key` ("seconds 1.25" gives 1.25 for "seconds"); -1 without one.
double NumberAfter(const QString& output, const QString& key);
