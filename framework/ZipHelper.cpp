/*
 * Walks a folder tree depth first and hands each regular file to ZipArchive::AddFile under an
 * entry name joined with "/" from the prefix and folder names.
 */
#include "ZipHelper.h"

#include "Cooperative.h"
#include "Exceptions.h"
#include "ZipArchive.h"

#include <QFileInfo>

namespace ZipHelper {

void ZipFolder(ZipArchive& archive, const FolderItem& folder, const QString& prefix) {
  if (!folder) throw NilObjectException(QStringLiteral("ZipHelper.ZipFolder: no folder"));
  // Prefix "a/" and folder "docs" give "a/docs/", so its file "x.txt" becomes "a/docs/x.txt".
  const QString path = prefix + folder.Name() + u'/';
  const QStringList names = folder.Children();
  for (const QString& name : names) {
    const FolderItem item = folder.Child(name);
    const QFileInfo info(item.NativePath());
    // Links are skipped before isDir and isFile, which would follow them; a child that vanished is
    // skipped too.
    if (info.isSymLink() || !info.exists()) continue;
    if (info.isDir())
      ZipFolder(archive, item, path);
    else if (info.isFile())
      ZipFile(archive, item, path);
    platform::Yield();
  }
}

void ZipFile(ZipArchive& archive, const FolderItem& file, const QString& prefix) {
  if (!file) throw NilObjectException(QStringLiteral("ZipHelper.ZipFile: no file"));
  const QFileInfo info(file.NativePath());
  archive.AddFile(prefix + file.Name(), file, info.lastModified());
}

} // namespace ZipHelper
