#pragma once
// The program's application object: it fills the framework's settings, reads
// the installed iTunes version and opens the device selection page, or the
// incompatibility page when that iTunes is too new.

#include "AppFWS.h"

#include <memory>

class iTunesClass;

class App : public AppFWS {
public:
  App();
  ~App() override;

  // The iTunes library read at start-up; null when there is none.
  std::shared_ptr<iTunesClass> iTunes;

  // The newest iTunes version the program works with.
  static const QString SupportedITunesVersion;

  // Runs the program in the application made for it: opens it from the event
  // loop, runs the loop until the quit ends it and lets go of the windows.
  // The process's exit status. The running copy's lock goes with this object.
  int Exec();

  void Event_OpenBefore() override;
  void Event_OpenMainWindow() override;

  HelperWindowFWS* NewCheckForUpdateFWS() override;
  void ShowFeedbackWindowFWS(const QString& message) override;

protected:
  // The library reader; a test gives its own library.
  virtual std::shared_ptr<iTunesClass> ReadITunesLibrary();

private:
  void FillCompanySettings();
  void FillProgramSettings();
};
