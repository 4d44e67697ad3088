#pragma once
// What a row of the device list stands for, taken when the user chooses it:
// the device's value (the path text of a mounted volume, or the object of a
// phone) and, for a volume, the folder it was mounted at when it was listed.
// A wait for the device may see rows come, go and move; what was chosen is
// found again by this, never by the row's number.

#include <QString>
#include <QVariant>
#include <memory>

class iPhone;

struct ChosenDevice {
  QVariant Value;
  QString MountFolder; // empty for a phone

  bool IsNil() const { return !Value.isValid(); }
  // A volume: its path text, else nothing.
  QString VolumePath() const;
  // A phone: its object, else null.
  std::shared_ptr<iPhone> Phone() const;
  // The same device: the same value, and a volume on the same folder.
  bool Same(const ChosenDevice& other) const;
};
