/*
 * Supplies fixed server settings and machine facts to the framework while the object lives: the
 * constructor installs it and the destructor installs nullptr. Tests change Url, Key, Machine and
 * Created directly between calls.
 */
#pragma once
// Fixed server settings and machine facts for the tests, installed for the
// lifetime of the object.

#include "FrameworkServerSettings.h"

class TestServerSettings : public FrameworkServerSettings {
public:
  TestServerSettings() { Install(this); }
  ~TestServerSettings() override { Install(nullptr); }

  QString Url;
  QString Key = QStringLiteral("company-key-1");
  QString Machine = QStringLiteral("MACHINE-HASH");
  bool Created = false;

  QString ServerUrl() const override { return Url; }
  QString CompanyKey() const override { return Key; }
  QString MachineID() const override { return Machine; }
  QString MacOSVersionGeneral() const override { return QStringLiteral("12.4"); }
  QString CPUBrandString() const override { return QStringLiteral("Test CPU @ 2.00GHz"); }
  int ProcessorCount() const override { return 4; }
  // 2147483648 + 524288 bytes is 2048.5 units of 1048576 bytes, the value
  // computerInformationGoesFirst expects in its call.
  double PhysicalRAM() const override { return 2147483648.0 + 524288.0; }
  bool IsComputerInformationCreated() const override { return Created; }
  void SetComputerInformationCreated(bool created) override { Created = created; }
};
