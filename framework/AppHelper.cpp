/*
 * Derives the program's name from its executable file, finds or creates a data folder for each
 * version of the program, and compares dotted version strings as numbers. Name supplies the first
 * half of the folder name that ApplicationData builds. The comparison reads each part with
 * LeadingNumber.
 */
#include "AppHelper.h"

#include "AppFWS.h"
#include "Cooperative.h"
#include "Exceptions.h"
#include "FolderHandle.h"
#include "FolderItemHelper.h"
#include "SpecialFolder.h"

#include <QStringList>

namespace {

// The leading decimal number of a part ("12abc" is 12, "abc" and "" are 0).
double LeadingNumber(const QString& part) {
  const QString text = part.trimmed();
  qsizetype end = 0;
  if (end < text.size() && (text[end] == u'+' || text[end] == u'-')) ++end;
  while (end < text.size() && text[end].isDigit())
    ++end;
  bool ok = false;
  const double value = text.left(end).toDouble(&ok);
  return ok ? value : 0.0;
}

} // namespace

namespace AppHelper {

QString Name(const AppFWS& app) {
  return FolderItemHelper::NameWithoutExtension(app.ExecutableFile());
}

FolderItem ApplicationData(AppServices& app) {
  auto* fws = dynamic_cast<AppFWS*>(&app);
  if (!fws)
    throw IllegalCastException(
        QStringLiteral("AppHelper.ApplicationData: the application object is not an AppFWS"));
  const FolderItem base = SpecialFolder::ApplicationData();
  if (!base)
    throw NilObjectException(QStringLiteral("AppHelper.ApplicationData: no application-data folder"));
  FolderItem folder;
  try {
    // If the base cannot give the child, the IOException is raised again as a NilObjectException
    // that carries its message.
    folder = base.Child(Name(*fws) + u' ' + fws->VersionNumber());
  } catch (const IOException& e) {
    throw NilObjectException(QStringLiteral("AppHelper.ApplicationData: ") + e.Message);
  }
  if (!folder.Exists()) FolderHandle::MakePrivateFolder(folder);
  return folder;
}

bool IsVersion1LessThanOrEqual(const QString& version1, const QString& version2) {
  QStringList a = version1.split(u'.');
  QStringList b = version2.split(u'.');
  // Padding the shorter list with "0" makes "1.2" equal to "1.2.0": every part ties, and the loop
  // falls through to true.
  const qsizetype parts = std::max(a.size(), b.size());
  while (a.size() < parts)
    a << QStringLiteral("0");
  while (b.size() < parts)
    b << QStringLiteral("0");
  for (qsizetype i = 0; i < parts; ++i) {
    const double x = LeadingNumber(a[i]);
    const double y = LeadingNumber(b[i]);
    if (x < y) return true;
    if (y < x) return false;
    platform::Yield();
  }
  return true;
}

} // namespace AppHelper
