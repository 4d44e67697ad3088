#include "WorkingCopy.h"

#include <NewFile.h>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <ThreadStart.h>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kPrefix = QStringLiteral("photodb_export-");
// A few tries against a random name that some other file already took.
constexpr int kNameTries = 16;

sigset_t TerminationSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

bool ProcessGone(pid_t process) {
  return ::kill(process, 0) != 0 && errno == ESRCH;
}

// Ours: a folder (never a link) that belongs to this user.
bool OwnFolder(const FolderHandle& parent, const QString& name) {
  struct stat facts {};
  return ::fstatat(parent.Descriptor(), QFile::encodeName(name).constData(), &facts, AT_SYMLINK_NOFOLLOW) ==
             0 &&
         S_ISDIR(facts.st_mode) && facts.st_uid == ::geteuid();
}

} // namespace

void WorkingCopy::HoldTerminationSignals() {
  const sigset_t set = TerminationSignals();
  ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

QStringList WorkingCopy::Stale(const FolderHandle& temporaryFolder) {
  static const QRegularExpression name(QStringLiteral("^photodb_export-(\\d+)-\\w+$"));
  QStringList stale;
  for (const QString& child : temporaryFolder.Children()) {
    const QRegularExpressionMatch match = name.match(child);
    if (!match.hasMatch()) continue;
    bool ok = false;
    const auto process = static_cast<pid_t>(match.captured(1).toLong(&ok));
    if (ok && process > 0 && process != ::getpid() && ProcessGone(process) &&
        OwnFolder(temporaryFolder, child))
      stale << child;
  }
  return stale;
}

std::optional<WorkingCopy> WorkingCopy::Make(const FolderItem& temporaryFolder, int& error) {
  const FolderHandle parent = FolderHandle::Open(temporaryFolder);
  if (!parent) {
    error = errno;
    return std::nullopt;
  }
  for (const QString& stale : Stale(parent))
    parent.RemoveAll(stale);
  for (int attempt = 0; attempt < kNameTries; ++attempt) {
    const QString name = kPrefix + QString::number(::getpid()) + QLatin1Char('-') +
                         QString::number(QRandomGenerator::global()->generate(), 36);
    FolderHandle folder = parent.MakeNewFolder(name, Access::Private);
    if (folder) return WorkingCopy(parent, name, std::move(folder));
    error = errno;
    if (error != EEXIST) return std::nullopt;
  }
  return std::nullopt;
}

WorkingCopy::WorkingCopy(FolderHandle parent, QString name, FolderHandle folder)
    : _parent(std::move(parent)), _name(std::move(name)), _folder(std::move(folder)) {}

WorkingCopy::WorkingCopy(WorkingCopy&& other) noexcept
    : _parent(std::move(other._parent)), _name(std::move(other._name)), _folder(std::move(other._folder)) {
  other._parent = {};
}

// Its own descriptor goes first: at the lowest limits of open files it is the
// one the removal needs.
WorkingCopy::~WorkingCopy() {
  _folder = {};
  if (_parent) _parent.RemoveAll(_name);
}

// The watcher takes the signals that every thread holds back. It keeps its own
// share of the folder, so a signal that comes while the process ends still
// finds it; removing twice does no harm.
bool WorkingCopy::RemoveOnTerminationSignals(std::function<void()> first,
                                             std::function<void()> afterwards) const {
  return platform::StartDetachedThread(
      kSignalThread,
      [parent = _parent, name = _name, first = std::move(first), afterwards = std::move(afterwards)] {
        const sigset_t set = TerminationSignals();
        int signal = 0;
        if (::sigwait(&set, &signal) != 0) return;
        if (first) first();
        parent.RemoveAll(name);
        // Ended by the signal, the process runs no exit handlers of its
        // own: `afterwards` tidies what they would have.
        if (afterwards) afterwards();
        std::signal(signal, SIG_DFL);
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        ::pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
        ::raise(signal);
      });
}
