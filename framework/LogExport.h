#pragma once
// "Export Log To Desktop": the data folder's "Logs" packed into one zip
// archive on the user's desktop, readable by the user alone (the logs hold
// photo data), never over a file that is there.

#include "FolderItem.h"

#include <QDateTime>

class AppFWS;

namespace LogExport {
// "<program name> 2011-05-04 10.22.33.zip" on the desktop.
FolderItem ArchiveFile(const AppFWS& app, const QDateTime& now);
// Writes the archive; IOException (nothing left on the desktop) when it fails.
FolderItem WriteArchive(AppFWS& app, const QDateTime& now);
// The menu action: writes the archive and tells the user when that failed.
void ExportToDesktop(AppFWS& app);
} // namespace LogExport
