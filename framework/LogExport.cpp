/*
 * Packs the log folder into one zip archive on the desktop, named after the program and the given
 * time. ExportToDesktop calls WriteArchive with the current time; WriteArchive asks ArchiveFile
 * for the target and shows a caught RuntimeException's message in a message box.
 */
#include "LogExport.h"

#include "AppFWS.h"
#include "DateHelper.h"
#include "Exceptions.h"
#include "FolderHandle.h"
#include "SpecialFolder.h"
#include "ZipArchive.h"
#include "ZipHelper.h"

namespace LogExport {

FolderItem ArchiveFile(const AppFWS& app, const QDateTime& now) {
  const FolderItem desktop = SpecialFolder::Desktop();
  if (!desktop) throw NilObjectException(QStringLiteral("LogExport: no desktop folder"));
  // A missing desktop folder is created first, so that its parent can be opened later.
  if (!desktop.Exists()) desktop.CreateAsFolderPath();
  return desktop.Child(app.ProgramName() + u' ' + DateHelper::DateTimeFilePath(now) + QStringLiteral(".zip"));
}

FolderItem WriteArchive(AppFWS& app, const QDateTime& now) {
  const FolderItem logs = app.LogFolder;
  if (!logs) throw NilObjectException(QStringLiteral("LogExport: no log folder"));
  const FolderItem file = ArchiveFile(app, now);
  // The desktop is opened before any packing, so a folder that cannot be opened fails at once with
  // errno's text.
  const FolderHandle desktop = FolderHandle::Open(file.Parent());
  if (!desktop)
    throw IOException(
        QStringLiteral("cannot open \"%1\": %2").arg(file.Parent().NativePath(), qt_error_string(errno)));
  // The archive is built against the temp folder and only put into the desktop folder under the
  // file's name by Commit.
  ZipArchive archive(app.TempFolderHandle());
  ZipHelper::ZipFolder(archive, logs, QString());
  archive.Commit(desktop, file.Name());
  return archive.Destination();
}

void ExportToDesktop(AppFWS& app) {
  QString failure;
  try {
    WriteArchive(app, QDateTime::currentDateTime());
    return;
  } catch (const RuntimeException& e) {
    failure = e.Message;
  }
  // The box is shown outside the catch, and only after a failure; success returns above.
  app.MsgBox(QStringLiteral("The log files could not be exported to the desktop.\n\n") + failure);
}

} // namespace LogExport
