#pragma once
// Runs a command-line tool as a whole process and times it: wall clock and the
// processor time of the process (all its threads), optionally pinned to one core.

#include <QString>
#include <QStringList>

struct ToolRun {
  bool Ok = false;
  double WallSeconds = 0;
  double CpuSeconds = 0;
  QString Output; // what it printed, trimmed
};

// `cores`: how many cores it may use, counted from the bench's first one; 0 for all.
ToolRun RunTool(const QString& program, const QStringList& arguments, int cores = 0);
// The fastest of `runs` runs (its wall clock and the least processor time of
// any), each into a fresh output folder (the last argument), after the disk has
// been flushed of what came before.
ToolRun BestOf(int runs, const QString& program, QStringList arguments, int cores = 0);
// The number in `output` after `key` ("seconds 1.25" gives 1.25 for "seconds"); -1 without one.
double NumberAfter(const QString& output, const QString& key);
