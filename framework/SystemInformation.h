#pragma once
// The operating system's version, read without a shell.

#include <QString>

namespace SystemInformation {
// The system's version text as the system states it (VERSION_ID of os-release),
// empty when it states none.
QString MacOSVersion();
// MacOSVersion reduced to its first two "."-separated parts.
QString MacOSVersionGeneral();
// The reduction itself: "10.6.8" gives "10.6", "10" stays "10", "" stays "".
QString FirstTwoParts(const QString& version);
} // namespace SystemInformation
