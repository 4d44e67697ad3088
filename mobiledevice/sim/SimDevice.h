#pragma once
// One simulated phone: a folder with a "values" file and a "root" folder.
//
// values: one "Key=Value" per line, the bytes after the first "=" as they stand.
// A line "Key=" is an empty value; a key without a line has no value. Lines
// starting with "!" script the device's answers:
//   !Connect=<status>        AMDeviceConnect (default 0)
//   !Paired=0                no stored pair record
//   !ValidatePairing=<status>
//   !StartSession=fail       the session does not start (status 1)
//   !StartSession=<status>   the session start answers that status
//   !StartService=<status>   every service start; !Service.<name>=<status> for one
//   !ConnectionOpen=<status>
//   !Identifier=<text>       the device identifier (default: the folder's name)
//   !ReadFails=1             every file read fails
//   !StrictPaths=1           a path with an empty part ("a//b") is refused, as a
//                            file service that does not clean paths would
//   !HoldAt=<call>           from the attach on, that call waits as a phone slow
//                            to answer does, until SnapwickSimRelease or the
//                            detach: Connect (AMDeviceConnect), Value (every
//                            AMDeviceCopyValue) or ConnectionOpen (the file
//                            service's connection, made after the values)

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace smd {

struct SimDevice {
  std::filesystem::path folder;
  std::filesystem::path root;
  std::map<std::string, std::string> values;
  std::map<std::string, std::string> script;

  static SimDevice Load(const std::filesystem::path& folder);
  std::optional<std::string> Value(const std::string& key) const;
  std::int32_t Scripted(const std::string& key, std::int32_t fallback) const;
  std::string ScriptText(const std::string& key, const std::string& fallback) const;
};

} // namespace smd
