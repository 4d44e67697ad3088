/*
 * Chooses the settings object: the installed one when there is one, otherwise a
 * SystemServerSettings made on first use and kept for the life of the process.
 */
#include "FrameworkServerSettings.h"

#include "SystemServerSettings.h"

namespace {
FrameworkServerSettings* gInstalled = nullptr;
}

FrameworkServerSettings& FrameworkServerSettings::Current() {
  static SystemServerSettings fallback;
  return gInstalled ? *gInstalled : fallback;
}

void FrameworkServerSettings::Install(FrameworkServerSettings* settings) {
  gInstalled = settings;
}
