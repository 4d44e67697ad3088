/*
 * Builds a local path part by part on the canonical root, refusing any "..", then resolves links
 * in the parent, and in the last part if asked, and checks that the result still lies under the
 * root. Inside compares whole path components, so "/r/ab" is not inside "/r/a".
 */
#include "SimPaths.h"

#include "../src/Status.h"

#include <system_error>

namespace smd {
namespace {

bool Inside(const std::filesystem::path& root, const std::filesystem::path& path) {
  auto r = root.begin();
  auto p = path.begin();
  for (; r != root.end(); ++r, ++p)
    if (p == path.end() || *r != *p) return false;
  return true;
}

} // namespace

std::int32_t ResolveSimPath(const std::filesystem::path& root, const std::string& phonePath, bool followLast,
                            std::filesystem::path& resolved) {
  std::error_code error;
  const auto canonicalRoot = std::filesystem::canonical(root, error);
  // A root that cannot be made canonical, such as a missing one, gives kNotConnected.
  if (error) return kNotConnected;
  std::filesystem::path path = canonicalRoot;
  std::size_t start = 0;
  // The <= takes the part after the last "/" too. "/a/./b" splits into "", "a", "." and "b", and
  // skipping the empty part and "." gives root/a/b.
  while (start <= phonePath.size()) {
    std::size_t end = phonePath.find('/', start);
    if (end == std::string::npos) end = phonePath.size();
    const std::string part = phonePath.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") return kRefused;
    path /= part;
  }
  // An empty path, "/" or "." names the root itself and needs no further checks.
  if (path == canonicalRoot) {
    resolved = path;
    return kOk;
  }
  // weakly_canonical resolves links in the existing part of the parent and lets a missing tail
  // stand; a parent that a link leads outside the root is refused.
  const auto parent = std::filesystem::weakly_canonical(path.parent_path(), error);
  if (error || !Inside(canonicalRoot, parent)) return kRefused;
  path = parent / path.filename();
  // Only with followLast can a last-part link to outside the root be refused; without it the link
  // itself is named.
  if (followLast) {
    const auto target = std::filesystem::weakly_canonical(path, error);
    if (error || !Inside(canonicalRoot, target)) return kRefused;
    path = target;
  }
  resolved = path;
  return kOk;
}

} // namespace smd
