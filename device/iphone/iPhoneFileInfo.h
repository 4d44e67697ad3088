#pragma once
// The facts of one device path as the phone's file service reports them. Holds
// no reference to the phone.

#include <QString>
#include <cstdint>
#include <optional>

class iPhoneFileInfo {
public:
  // One of iPhoneFile::FileType.
  std::int32_t Type = 0;
  std::int64_t Size = 0;
  // When the file was last changed, in nanoseconds; none when the service did not say.
  std::optional<std::int64_t> Modified;
  // The path exactly as it was asked for.
  QString Path;
  // The last "/"-separated part of Path.
  QString Name;
};
