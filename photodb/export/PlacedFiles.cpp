/*
 * Each file is keyed by its album folder and name. A claim waits while another worker is still
 * placing that file, and returns false once the file stands.
 */
#include "PlacedFiles.h"

QString PlacedFiles::Key(const QString& folder, const QString& name) {
  return folder + QLatin1Char('/') + name;
}

bool PlacedFiles::Claim(const QString& folder, const QString& name) {
  const QString key = Key(folder, name);
  std::unique_lock lock(_lock);
  // An absent key reads as true, so only a file still being placed (false) makes this wait.
  _settled.wait(lock, [&] { return _files.value(key, true); });
  if (_files.contains(key)) return false;
  _files.insert(key, false);
  return true;
}

void PlacedFiles::Placed(const QString& folder, const QString& name, bool placed) {
  {
    const std::lock_guard lock(_lock);
    // A failure removes the key, so a waiting claimer takes the file over and puts its own.
    if (placed)
      _files.insert(Key(folder, name), true);
    else
      _files.remove(Key(folder, name));
  }
  _settled.notify_all();
}
