#pragma once
// Inotify made unavailable to this process, as on a desktop whose programs
// have used up the user's inotify instances: while an InotifyRefusal lives,
// the limit of instances of the process's user namespace is 0, and every new
// instance is refused (EMFILE); those made before stay. The limit is kept per
// user namespace, so this works only in one of the process's own
// (PrivateMounts::EnterInProcess(PrivateMounts::Users::Own)); in the
// machine's own namespace nothing is changed and WhyNot() says so.

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstring>
#include <optional>
#include <sys/inotify.h>
#include <unistd.h>

class InotifyRefusal {
public:
  InotifyRefusal() {
    if (InitialUserNamespace()) {
      _whyNot =
          QStringLiteral("the process is in the machine's user namespace, whose inotify limit is not ours");
      return;
    }
    _before = Read();
    if (_before.isEmpty() || !Write("0")) {
      _whyNot = QStringLiteral("%1 cannot be set").arg(QLatin1String(kLimit));
      return;
    }
    const int probe = ::inotify_init1(IN_CLOEXEC);
    if (probe >= 0) {
      ::close(probe);
      _whyNot = QStringLiteral("inotify_init1 still works with the limit at 0");
    }
  }
  ~InotifyRefusal() {
    if (!_before.isEmpty()) Write(_before);
  }
  InotifyRefusal(const InotifyRefusal&) = delete;
  InotifyRefusal& operator=(const InotifyRefusal&) = delete;

  // Why inotify is still available, or nothing.
  const QString& WhyNot() const { return _whyNot; }

private:
  static constexpr const char* kLimit = "/proc/sys/user/max_inotify_instances";

  static bool InitialUserNamespace() {
    QFile map(QStringLiteral("/proc/self/uid_map"));
    return !map.open(QIODevice::ReadOnly) ||
           map.readAll().simplified() == QByteArrayLiteral("0 0 4294967295");
  }
  static QByteArray Read() {
    QFile limit{QString::fromLatin1(kLimit)};
    return limit.open(QIODevice::ReadOnly) ? limit.readAll().trimmed() : QByteArray();
  }
  static bool Write(const QByteArray& value) {
    QFile limit{QString::fromLatin1(kLimit)};
    return limit.open(QIODevice::WriteOnly) && limit.write(value) == value.size() && limit.flush();
  }

  QByteArray _before;
  QString _whyNot;
};

// Why this process cannot have an inotify watch now, or nothing: on a machine
// whose programs have used up the user's inotify instances (or watches), what
// needs a watch cannot be tried.
inline QString WhyNoInotifyWatch() {
  const int instance = ::inotify_init1(IN_CLOEXEC);
  if (instance < 0)
    return QStringLiteral("no inotify instance can be had here (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
  const int watch = ::inotify_add_watch(instance, "/", IN_ATTRIB);
  const int error = errno;
  ::close(instance);
  if (watch < 0)
    return QStringLiteral("no inotify watch can be had here (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
  return {};
}

// What a case with or without a watch needs of inotify, in place while it
// lives: a watch that can be had, or no instance at all (InotifyRefusal).
class InotifyForCase {
public:
  explicit InotifyForCase(bool watch) {
    if (watch)
      _whyNot = WhyNoInotifyWatch();
    else
      _whyNot = _refusal.emplace().WhyNot();
  }

  // Why the case cannot be had here, or nothing.
  const QString& WhyNot() const { return _whyNot; }

private:
  std::optional<InotifyRefusal> _refusal;
  QString _whyNot;
};
