#pragma once
// A system error in the words a user is told. A process that has no
// descriptor left is told so as a shortage, whatever call ran into it: the
// device, the database and the disk are fine, and closing programs or a
// higher limit of open files is what helps.

#include <QString>
#include <cerrno>
#include <cstring>

namespace platform {

// The process (EMFILE) or the system (ENFILE) has no file descriptor left.
inline bool OutOfDescriptors(int error) {
  return error == EMFILE || error == ENFILE;
}

inline QString ErrorWords(int error) {
  if (OutOfDescriptors(error)) return QStringLiteral("too many files are open");
  return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace platform
