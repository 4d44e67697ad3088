#pragma once
// What the framework's server calls need of the application beyond App(): the
// server address, the company key, the protocol version, the machine's facts
// for the computer-information call and the run-only "computer information
// created" flag. The application base class implements it; until one is
// installed, SystemServerSettings serves (settings file and the running system).

#include <QString>

class FrameworkServerSettings {
public:
  virtual ~FrameworkServerSettings() = default;

  virtual QString ServerUrl() const = 0;
  virtual QString CompanyKey() const = 0;
  virtual QString XMLRPCVersion() const { return {}; }
  virtual QString MachineID() const = 0;
  virtual QString MacOSVersionGeneral() const = 0;
  virtual QString CPUBrandString() const = 0;
  virtual int ProcessorCount() const = 0;
  virtual double PhysicalRAM() const = 0; // bytes

  // False when the program starts; never stored.
  virtual bool IsComputerInformationCreated() const = 0;
  virtual void SetComputerInformationCreated(bool created) = 0;

  // The installed object, or the process's SystemServerSettings.
  static FrameworkServerSettings& Current();
  // Installs `settings` (not owned); null goes back to the default.
  static void Install(FrameworkServerSettings* settings);
};
