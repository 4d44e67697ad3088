/*
 * Hands log text to the running application's logger, and drops it when there is no application,
 * the application is not an AppFWS, or it has no logger.
 */
#include "AppLog.h"

#include "AppFWS.h"
#include "LogToFileAndWindow.h"

namespace AppLog {

void Log(const QString& text) {
  if (!HasApp()) return;
  auto* app = dynamic_cast<AppFWS*>(&App());
  if (app && app->Logger) app->Logger->Log(text);
}

} // namespace AppLog
