/*
 * Runs tool processes and measures them. RunTool starts one child, optionally limited to the first
 * cores of this process's own affinity, and times it with a wall clock and with the growth in
 * reaped children's processor time. RunsOf and InTurn call RunOnce, which flushes the disk and
 * points the last argument at a new numbered folder before each run. ToolRuns reduces its runs to
 * the least non-negative figure. PinnedToOneCore puts this process on the same first core that a
 * one-core child gets, and restores the previous affinity when it is destroyed.
 */
#include "ToolRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

// Thirty minutes per run.
constexpr int kTimeoutMs = 1800000;

double ChildrenCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  // This covers only children that have been waited for, and it accumulates over all of them, so
  // RunTool takes the difference around a single process.
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The first `count` cores this process may use.
cpu_set_t FirstCores(int count) {
  cpu_set_t all, chosen;
  CPU_ZERO(&all);
  CPU_ZERO(&chosen);
  ::sched_getaffinity(0, sizeof all, &all);
  // Example: an allowed set {2, 3, 5} with count 2 gives {2, 3}; a count larger than the allowed
  // set gives the whole set.
  for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
    if (CPU_ISSET(cpu, &all)) CPU_SET(cpu, &chosen), ++taken;
  return chosen;
}

} // namespace

ToolRun RunTool(const QString& program, const QStringList& arguments, int cores) {
  ToolRun run;
  QProcess process;
  if (cores > 0) {
    const cpu_set_t chosen = FirstCores(cores);
    // The modifier runs in the child between fork and exec, so only the child's affinity changes.
    process.setChildProcessModifier([chosen] { ::sched_setaffinity(0, sizeof chosen, &chosen); });
  }
  const double cpuBefore = ChildrenCpuSeconds();
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  // A timeout, a crash or a nonzero exit returns Ok false with both times left at zero.
  if (!process.waitForFinished(kTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return run;
  }
  // Includes process start-up and exit.
  run.WallSeconds = timer.nsecsElapsed() / 1e9;
  run.CpuSeconds = ChildrenCpuSeconds() - cpuBefore;
  run.Output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  run.Ok = true;
  return run;
}

QString FreshFolder(const QString& stem) {
  static int made = 0;
  // The counter is shared by every stem for the life of the process, so numbers never repeat:
  // "out" gives out-1, then out-2.
  return stem + QStringLiteral("-%1").arg(++made);
}

namespace {

// One more run into a fresh folder; false when it failed.
bool RunOnce(ToolRuns& all, const QString& program, QStringList arguments, int cores) {
  // arguments is a copy, so only this run changes; the last argument must be the output folder.
  arguments.last() = FreshFolder(arguments.last());
  ::sync(); // no run pays for the writes of the one before
  all.Each.push_back(RunTool(program, arguments, cores));
  return all.Each.back().Ok;
}

} // namespace

ToolRuns RunsOf(int runs, const QString& program, QStringList arguments, int cores) {
  ToolRuns all;
  for (int i = 0; i < runs; ++i)
    if (!RunOnce(all, program, arguments, cores)) return all;
  // Zero runs leaves Ok false.
  all.Ok = runs > 0;
  return all;
}

RunsInTurn InTurn(int runs, const QString& a, QStringList aArguments, const QString& b,
                  QStringList bArguments, int cores) {
  RunsInTurn both;
  for (int i = 0; i < runs; ++i)
    if (!RunOnce(both.A, a, aArguments, cores) || !RunOnce(both.B, b, bArguments, cores)) return both;
  both.A.Ok = both.B.Ok = runs > 0;
  return both;
}

double LoadAverage() {
  double load = -1;
  if (FILE* file = std::fopen("/proc/loadavg", "r")) {
    // -1 when the file is missing or unreadable.
    if (std::fscanf(file, "%lf", &load) != 1) load = -1;
    std::fclose(file);
  }
  return load;
}

namespace {

template <class Figure> double LeastOf(const std::vector<ToolRun>& runs, Figure figure) {
  double least = -1;
  for (const ToolRun& run : runs) {
    const double value = figure(run);
    // Negative values are skipped, so NumberAfter's -1 does not count: {1.2, -1, 0.9} gives 0.9,
    // and all-negative figures give -1.
    if (value >= 0 && (least < 0 || value < least)) least = value;
  }
  return least;
}

} // namespace

double ToolRuns::Wall() const {
  return LeastOf(Each, [](const ToolRun& run) { return run.WallSeconds; });
}

double ToolRuns::Cpu() const {
  return LeastOf(Each, [](const ToolRun& run) { return run.CpuSeconds; });
}

double ToolRuns::Least(const QString& key) const {
  return LeastOf(Each, [&](const ToolRun& run) { return NumberAfter(run.Output, key); });
}

double NumberAfter(const QString& output, const QString& key) {
  const auto match =
      QRegularExpression(QRegularExpression::escape(key) + QStringLiteral(" ([0-9.]+)")).match(output);
  return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

PinnedToOneCore::PinnedToOneCore() {
  ::sched_getaffinity(0, sizeof _before, &_before);
  const cpu_set_t one = FirstCores(1);
  ::sched_setaffinity(0, sizeof one, &one);
}

PinnedToOneCore::~PinnedToOneCore() {
  ::sched_setaffinity(0, sizeof _before, &_before);
}
