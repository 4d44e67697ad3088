/*
 * Loads a phone folder's "values" file into two maps and answers lookups in them. Lines whose key
 * starts with "!" go to the script with the "!" dropped, the rest to the values. Scripted reads a
 * script entry as a decimal number and ScriptText as text, each giving its fallback when the key
 * is absent.
 */
#include "SimDevice.h"

#include <cstdlib>
#include <fstream>

namespace smd {

SimDevice SimDevice::Load(const std::filesystem::path& folder) {
  SimDevice device;
  device.folder = folder;
  device.root = folder / "root";
  std::ifstream in(folder / "values", std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    // A trailing "\r" is dropped, so CRLF line endings give the same keys and values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto equals = line.find('=');
    if (line.empty() || equals == std::string::npos) continue;
    // The split is at the first "=", so "a=b=c" gives key "a" and value "b=c"; a later line with
    // the same key replaces the earlier one.
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    if (key[0] == '!')
      device.script[key.substr(1)] = value;
    else
      device.values[key] = value;
  }
  return device;
}

std::optional<std::string> SimDevice::Value(const std::string& key) const {
  auto it = values.find(key);
  if (it == values.end()) return std::nullopt;
  return it->second;
}

std::int32_t SimDevice::Scripted(const std::string& key, std::int32_t fallback) const {
  auto it = script.find(key);
  if (it == script.end()) return fallback;
  char* end = nullptr;
  // The whole text must be a number: "12" gives 12, while "12x" or an empty value give the
  // fallback. strtol skips leading spaces, so " 7" gives 7.
  long value = std::strtol(it->second.c_str(), &end, 10);
  return end && *end == '\0' && !it->second.empty() ? static_cast<std::int32_t>(value) : fallback;
}

std::string SimDevice::ScriptText(const std::string& key, const std::string& fallback) const {
  auto it = script.find(key);
  return it == script.end() ? fallback : it->second;
}

} // namespace smd
