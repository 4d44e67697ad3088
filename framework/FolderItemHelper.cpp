/*
 * Returns an item's name, and deletes items recursively through their native paths. Both raise
 * NilObjectException when the item is not set.
 */
#include "FolderItemHelper.h"

#include "Cooperative.h"
#include "Exceptions.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace FolderItemHelper {

QString NameWithoutExtension(const FolderItem& item) {
  if (!item) throw NilObjectException(QStringLiteral("FolderItemHelper.NameWithoutExtension: no item"));
  return item.Name();
}

void DeleteAll(const FolderItem& item) {
  if (!item) throw NilObjectException(QStringLiteral("FolderItemHelper.DeleteAll: no item"));
  const QFileInfo info(item.NativePath());
  // Tested before isDir, which follows links: otherwise a link to a folder would be emptied
  // through the link.
  if (info.isSymLink()) {
    QFile::remove(info.filePath());
    return;
  }
  if (info.isDir()) {
    // Hidden and system entries too, so that a folder is really emptied.
    const QStringList names =
        QDir(info.filePath())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Goes through the sorted names from last to first. Each entry is deleted completely before
    // the folder's rmdir, which fails while anything is left in it.
    for (qsizetype k = names.size(); k >= 1; --k) {
      DeleteAll(FolderItem(info.filePath() + u'/' + names[k - 1]));
      platform::Yield();
    }
    QDir().rmdir(info.filePath());
    return;
  }
  // Neither a link nor a folder: the item is removed only when it exists.
  if (info.exists()) QFile::remove(info.filePath());
}

} // namespace FolderItemHelper
