#pragma once
// The server calls' settings as the application object holds them: the
// address, the company key and the protocol version that the program filled in
// at start-up; the machine's facts from the running system.

#include "SystemServerSettings.h"

class AppFWS;

class AppFWSServerSettings : public SystemServerSettings {
public:
  explicit AppFWSServerSettings(const AppFWS& app) : _app(app) {}

  QString ServerUrl() const override;
  QString CompanyKey() const override;
  QString XMLRPCVersion() const override;

private:
  const AppFWS& _app;
};
