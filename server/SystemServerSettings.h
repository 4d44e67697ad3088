#pragma once
// Server settings from the settings file ("Server/Url", "Server/CompanyKey", both
// empty by default: with no address every call fails at once) and machine facts
// from the running system. The machine identifier sent is a hash of the
// machine's id salted for this program, never the id itself.

#include "FrameworkServerSettings.h"

class SystemServerSettings : public FrameworkServerSettings {
public:
  QString ServerUrl() const override;
  QString CompanyKey() const override;
  QString MachineID() const override;
  QString MacOSVersionGeneral() const override;
  QString CPUBrandString() const override;
  int ProcessorCount() const override;
  double PhysicalRAM() const override;
  bool IsComputerInformationCreated() const override { return _computerInformationCreated; }
  void SetComputerInformationCreated(bool created) override { _computerInformationCreated = created; }

  // The first two "."-separated parts of `version` ("10.6.7" gives "10.6").
  static QString GeneralVersion(const QString& version);

private:
  bool _computerInformationCreated = false;
};
