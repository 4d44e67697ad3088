/*
 * Measures where the window's thread spends the gaps between event-loop beats. Beat, called on
 * that thread, closes each gap with its wall length and the thread's run and run-queue wait from
 * schedstat, and Keep files it among the long gaps and the five busiest. A watchdog thread polls
 * every 2 ms; once a beat is _lateMs overdue, it samples the thread's state, wait channel and
 * syscall every _everyMs and asks a signal handler on that thread for its stack. Summary and
 * Describe read all of this back under the same lock.
 */
#include "GapSampler.h"

#include <QStringList>
#include <algorithm>
#include <boost/stacktrace/frame.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

namespace {

// What the signal handler and the watchdog share: one sampler at a time.
std::atomic<bool> gStackWanted{false};
// gStackWanted stops the handler from writing on a stray signal; gStackWritten tells the watchdog
// that gFrames and gFrameCount are ready to copy.
std::atomic<bool> gStackWritten{false};
void* gFrames[GapSampler::kFrames];
std::atomic<int> gFrameCount{0};
const int kSignal = SIGRTMIN + 5;

// Runs on the window's thread in signal context; the exchange lets only the first signal after a
// request write, and clears the request.
void WriteStack(int) {
  if (!gStackWanted.exchange(false)) return;
  gFrameCount.store(::backtrace(gFrames, GapSampler::kFrames));
  gStackWritten.store(true);
}

std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Reads at most 1023 bytes, trimmed; gives an empty result when the file cannot be opened or is
// empty.
QByteArray ReadSmall(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  char buffer[1024];
  const ssize_t length = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  return length > 0 ? QByteArray(buffer, static_cast<int>(length)).trimmed() : QByteArray();
}

} // namespace

// _tid is the constructing thread's kernel id, so every read and signal aims at that thread, and
// the sampler must be built on the window's thread.
GapSampler::GapSampler(int lateMs, int everyMs)
    : _lateMs(lateMs), _everyMs(everyMs), _tid(static_cast<int>(::syscall(SYS_gettid))), _originNs(NowNs()) {
  _beatNs = _originNs;
  _beatTimes = ReadTimes();
  _lastBeatNs = _originNs;
  // With lateMs at 0 or below, no handler or watchdog is set up, but beats are still kept.
  if (lateMs <= 0) return;
  // The unwinder loads what it needs at its first use, never in the handler.
  void* warm[4];
  ::backtrace(warm, 4);
  struct sigaction action {};
  action.sa_handler = WriteStack;
  // SA_RESTART lets a system call interrupted by the stack signal resume instead of failing with
  // EINTR.
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  ::sigaction(kSignal, &action, nullptr);
  _watchdog = std::thread([this] { Watch(); });
}

GapSampler::~GapSampler() {
  if (!_watchdog.joinable()) return;
  _stop = true;
  _watchdog.join();
  ::signal(kSignal, SIG_IGN);
}

// The first beat tells that the event loop begins: what came before (the page
// being set up) is no gap of the loop.
void GapSampler::Beat() {
  const std::int64_t now = NowNs();
  const Times times = ReadTimes();
  // Beat 0 keeps nothing; a later beat n keeps its gap under n, the same _beats value the watchdog
  // read while that gap was open.
  const std::int64_t beat = _beats.load();
  if (beat > 0)
    Keep({beat,
          (now - _originNs) / 1e6,
          (now - _beatNs) / 1e6,
          {times.RunNs - _beatTimes.RunNs, times.WaitNs - _beatTimes.WaitNs}});
  _beatNs = now;
  _beatTimes = times;
  _lastBeatNs.store(now);
  _beats.store(beat + 1);
}

// The first two schedstat fields give the nanoseconds run on a processor and the nanoseconds
// waited on a run queue; both stay 0 when the file cannot be read.
GapSampler::Times GapSampler::ReadTimes() const {
  const QList<QByteArray> fields =
      ReadSmall(QByteArrayLiteral("/proc/self/task/") + QByteArray::number(_tid) + "/schedstat").split(' ');
  Times times;
  if (fields.size() >= 2) {
    times.RunNs = fields[0].toLongLong();
    times.WaitNs = fields[1].toLongLong();
  }
  return times;
}

void GapSampler::Keep(const Gap& gap) {
  constexpr std::size_t kBusiest = 5;
  const std::lock_guard lock(_lock);
  // Only gaps over kLongMs enter _long, so Summary and Describe(overMs) never see shorter ones,
  // whatever overMs is.
  if (gap.LengthMs > kLongMs) _long.push_back(gap);
  // _busiest stays sorted by run time, most first, and at most five long: a gap that does not
  // outrun the fifth is dropped at once.
  if (_busiest.size() == kBusiest && gap.Spent.RunNs <= _busiest.back().Spent.RunNs) return;
  _busiest.push_back(gap);
  std::sort(_busiest.begin(), _busiest.end(),
            [](const Gap& a, const Gap& b) { return a.Spent.RunNs > b.Spent.RunNs; });
  if (_busiest.size() > kBusiest) _busiest.pop_back();
}

// The stack is asked for once no other is awaited: a thread that waits for a
// processor, or in the kernel, writes it down late, and meanwhile the state is
// sampled on.
GapSampler::Sample GapSampler::Take(double atMs, bool askStack) {
  const QByteArray task = QByteArrayLiteral("/proc/self/task/") + QByteArray::number(_tid);
  Sample sample;
  sample.AtMs = atMs;
  const QByteArray stat = ReadSmall(task + "/stat");
  // The state letter follows the last ')' and a space, because the command name in parentheses may
  // itself hold ')'.
  const int close = stat.lastIndexOf(')');
  if (close >= 0 && close + 2 < stat.size()) sample.State = stat[close + 2];
  sample.Wchan = QString::fromLatin1(ReadSmall(task + "/wchan"));
  sample.Syscall = QString::fromLatin1(ReadSmall(task + "/syscall").split(' ').value(0));
  if (askStack) {
    gStackWritten = false;
    gStackWanted = true;
    ::syscall(SYS_tgkill, ::getpid(), _tid, kSignal);
  }
  return sample;
}

// Samples belong to the gap that the next beat ends, however late the
// watchdog itself runs.
void GapSampler::Watch() {
  std::int64_t sampledBeat = -1;
  std::int64_t nextSampleNs = 0;
  struct Awaited {
    std::int64_t Beat = -1;
    std::size_t Index = 0;
    std::int64_t AskedNs = 0;
  } awaited;
  while (!_stop.load()) {
    ::usleep(2000);
    // A stack asked for earlier is copied into the sample that asked for it, along with how long
    // the handler took to write it.
    if (awaited.Beat >= 0 && gStackWritten.load()) {
      const std::lock_guard lock(_lock);
      Sample& sample = _samples[awaited.Beat][awaited.Index];
      sample.StackAtMs = (NowNs() - awaited.AskedNs) / 1e6;
      sample.Stack.assign(gFrames, gFrames + gFrameCount.load());
      awaited.Beat = -1;
    }
    const std::int64_t beat = _beats.load();
    const std::int64_t startNs = _lastBeatNs.load();
    const std::int64_t now = NowNs();
    // Nothing is sampled before the first beat or while the open gap is shorter than _lateMs;
    // within one late gap, samples are _everyMs apart.
    if (beat == 0 || now - startNs < _lateMs * 1'000'000LL) continue;
    if (beat == sampledBeat && now < nextSampleNs) continue;
    const bool askStack = awaited.Beat < 0;
    Sample sample = Take((now - startNs) / 1e6, askStack);
    const std::lock_guard lock(_lock);
    std::vector<Sample>& samples = _samples[beat];
    // Index is the new sample's slot in this beat's list, so the awaited stack still finds it
    // after more samples are pushed.
    if (askStack) awaited = {beat, samples.size(), NowNs()};
    samples.push_back(std::move(sample));
    sampledBeat = beat;
    nextSampleNs = now + _everyMs * 1'000'000LL;
  }
}

QString GapSampler::Symbolize(const std::vector<void*>& stack) {
  QStringList names;
  // The first two frames are the handler's own.
  for (std::size_t i = 2; i < stack.size(); ++i) {
    const boost::stacktrace::frame frame(stack[i]);
    QString name = QString::fromStdString(frame.name());
    if (name.size() > 110) name = name.left(110) + QStringLiteral("...");
    names << QStringLiteral("      %1 (%2:%3)")
                 .arg(name, QString::fromStdString(frame.source_file()).section(QLatin1Char('/'), -1))
                 .arg(frame.source_line());
  }
  return names.join(QLatin1Char('\n'));
}

QString GapSampler::Describe(const Gap& gap) const {
  const double ran = gap.Spent.RunNs / 1e6;
  const double waited = gap.Spent.WaitNs / 1e6;
  // Sleep is what remains of the gap: a 120 ms gap that ran 30 ms and waited 10 ms slept 80 ms.
  QStringList lines{QStringLiteral("  gap %1 ms ending at %2 s: ran %3 ms, waited to run %4 ms, slept %5 ms")
                        .arg(gap.LengthMs, 0, 'f', 0)
                        .arg(gap.EndMs / 1000, 0, 'f', 2)
                        .arg(ran, 0, 'f', 0)
                        .arg(waited, 0, 'f', 0)
                        .arg(gap.LengthMs - ran - waited, 0, 'f', 0)};
  // The caller below holds _lock, which also covers _samples; this method takes no lock itself.
  for (const Sample& sample : _samples.value(gap.Beat)) {
    const QString stack = sample.StackAtMs < 0
                              ? QString()
                              : QStringLiteral("; stack %1 ms later:").arg(sample.StackAtMs, 0, 'f', 1);
    lines << QStringLiteral("    +%1 ms: state %2, wchan %3, syscall %4%5")
                 .arg(sample.AtMs, 0, 'f', 0)
                 .arg(QLatin1Char(sample.State))
                 .arg(sample.Wchan, sample.Syscall, stack);
    if (!sample.Stack.empty()) lines << Symbolize(sample.Stack);
  }
  return lines.join(QLatin1Char('\n'));
}

QString GapSampler::Summary(double overMs) const {
  const std::lock_guard lock(_lock);
  double length = 0;
  Times spent;
  for (const Gap& gap : _long) {
    if (gap.LengthMs <= overMs) continue;
    length += gap.LengthMs;
    spent.RunNs += gap.Spent.RunNs;
    spent.WaitNs += gap.Spent.WaitNs;
  }
  return QStringLiteral(
             "the window's thread in the gaps over %1 ms: ran %2 ms, waited for a processor %3 ms, "
             "slept %4 ms; its longest run within one gap %5 ms")
      .arg(overMs)
      .arg(spent.RunNs / 1e6, 0, 'f', 0)
      .arg(spent.WaitNs / 1e6, 0, 'f', 0)
      .arg(length - (spent.RunNs + spent.WaitNs) / 1e6, 0, 'f', 0)
      .arg(_busiest.empty() ? 0.0 : _busiest.front().Spent.RunNs / 1e6, 0, 'f', 0);
}

QString GapSampler::Describe(double overMs) const {
  const std::lock_guard lock(_lock);
  QStringList lines{QStringLiteral("the gaps in which the window's thread ran longest:")};
  for (const Gap& gap : _busiest)
    lines << Describe(gap);
  lines << QStringLiteral("the gaps over %1 ms:").arg(overMs);
  for (const Gap& gap : _long)
    if (gap.LengthMs > overMs) lines << Describe(gap);
  return lines.join(QLatin1Char('\n'));
}
