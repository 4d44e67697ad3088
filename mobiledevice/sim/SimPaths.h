#pragma once
// Turns a phone path ("/"-separated, from the phone's root) into a local path
// inside the simulated phone's root folder, and never anywhere else: ".." is
// refused and symbolic links must stay inside the root.

#include <cstdint>
#include <filesystem>
#include <string>

namespace smd {

// `followLast`: whether the last component may be a link that is followed
// (opening, listing) or names the link itself (information, removal, rename).
std::int32_t ResolveSimPath(const std::filesystem::path& root, const std::string& phonePath, bool followLast,
                            std::filesystem::path& resolved);

} // namespace smd
