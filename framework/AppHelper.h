#pragma once
// Program identity and version helpers shared by the framework and the pages.

#include "FolderItem.h"

#include <QString>

class AppFWS;
class AppServices;

namespace AppHelper {
// The executable's file name, extension included; asked afresh on every call.
QString Name(const AppFWS& app);
// The data folder named "<program name> <VersionNumber>" inside the user's data
// folder, created when missing. Raises IllegalCastException when `app` is no AppFWS.
FolderItem ApplicationData(AppServices& app);
// Dotted versions compared part by part as numbers; missing parts count as 0.
bool IsVersion1LessThanOrEqual(const QString& version1, const QString& version2);
} // namespace AppHelper
