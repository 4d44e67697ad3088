#include "SourceFailure.h"

#include "iPodImageFormat.h"

#include <DatabaseDevice.h>
#include <DeviceFiles.h>
#include <ErrorWords.h>
#include <Exceptions.h>
#include <exception>

namespace SourceFailure {

namespace {

// The device path of the folder that should hold the file of `format`.
QString FolderPathOf(const iPodImageFormat& format, DeviceFiles& files) {
  const QString relative = format.FilePath();
  const qsizetype cut = relative.lastIndexOf(QLatin1Char(':'));
  const QString photoFolder = files.PhotoFolderPath();
  if (cut <= 0) return photoFolder;
  return files.CombinePath(photoFolder, files.iPodPathToFileSystemPath(relative.left(cut), false));
}

Cause Looked(const iPodImageFormat& format, DeviceFiles& files) {
  const QString path = format.DeviceFilePath();
  if (QString refusal = files.NotRegularFile(path); !refusal.isEmpty())
    return {PhotoOutcome::NotRegular, std::move(refusal)};
  if (files.FileExists(path)) return {PhotoOutcome::Unreadable, {}};
  const QString folder = FolderPathOf(format, files);
  if (!files.FileExists(folder))
    return {PhotoOutcome::NoFolder,
            QStringLiteral("the folder \"%1\" is missing from the device").arg(files.ShownPath(folder))};
  return {PhotoOutcome::NoFile,
          QStringLiteral("\"%1\" is missing from the device").arg(files.ShownPath(path))};
}

} // namespace

std::optional<Cause> Of(const iPodImageFormat& format) {
  Cause cause;
  try {
    const auto files = format.DeviceObject()->Files();
    if (!files) return Cause{PhotoOutcome::Damaged, {}};
    cause = Looked(format, *files);
  } catch (const RuntimeException& e) {
    // No descriptor left to look with: nothing is known of the file, and the read's own failure stands.
    if (platform::OutOfDescriptors(e.ErrorNumber)) return std::nullopt;
    return Cause{PhotoOutcome::Damaged, {}};
  } catch (const std::exception&) {
    // A path the device cannot hold: the database does not tell where the rendition is.
    return Cause{PhotoOutcome::Damaged, {}};
  }
  if (cause.Outcome == PhotoOutcome::Unreadable) return std::nullopt;
  return cause;
}

} // namespace SourceFailure
