/*
 * Locates the user's iTunes files. MusicLibraryMac converts a binary preferences file to XML,
 * loads it, and decodes the base64 alias stored under the library location key into a folder. When
 * that key is absent, or its folder does not exist here, the "iTunes" folder inside Music is used
 * instead. The library file is then looked up there under its two known names.
 */
#include "iTunesSpecialFolder.h"

#include "MacAliasRecord.h"
#include "iTunesPrefsFile.h"

#include <Exceptions.h>
#include <QDir>
#include <QUrl>
#include <SpecialFolder.h>

namespace iTunesSpecialFolder {

namespace {

FolderItem LibraryFileIn(const FolderItem& folder) {
  // The names are tried in order, so when both files exist the "iTunes Library.xml" one is
  // returned.
  for (const char* name : {"iTunes Library.xml", "iTunes Music Library.xml"}) {
    const FolderItem child = folder.Child(QString::fromLatin1(name));
    if (child.Exists()) return child;
  }
  return {};
}

FolderItem MusicFolderLibrary() {
  const FolderItem music = SpecialFolder::Music();
  if (music.IsNil()) throw NilObjectException(QStringLiteral("no Music folder"));
  return music.Child(QStringLiteral("iTunes"));
}

// The folder that the stored alias names, nil when it does not exist here.
FolderItem AliasFolder(const pugi::xml_node& data) {
  const pugi::xml_node text = data.first_child();
  if (!text) throw NilObjectException(QStringLiteral("the iTunes library location holds no data"));
  const QByteArray record = QByteArray::fromBase64(QByteArray(text.value()));
  const auto path = MacAliasRecord::PosixPath(record);
  if (!path) throw NilObjectException(QStringLiteral("the iTunes library location cannot be resolved"));
  const QString clean = QDir::cleanPath(*path);
  // A stored path must name its folder plainly; one that climbs with ".." is not followed.
  if (!QDir::isAbsolutePath(clean) || path->split(u'/').contains(QStringLiteral(".."))) return {};
  const FolderItem folder(clean);
  // A path that is not an existing folder gives nil, which sends MusicLibraryMac to the Music
  // folder.
  return folder.Directory() ? folder : FolderItem();
}

} // namespace

FolderItem Prefs() {
  const FolderItem preferences = SpecialFolder::Preferences();
  if (preferences.IsNil()) throw NilObjectException(QStringLiteral("no preferences folder"));
  return preferences.Child(QStringLiteral("com.apple.iTunes.plist"));
}

FolderItem MusicLibrary() {
  return MusicLibraryMac();
}

FolderItem MusicLibraryMac() {
  const FolderItem prefs = Prefs();
  if (prefs.IsNil()) return {};
  // The result is ignored; the load below reads whatever the file holds afterwards.
  iTunesPrefsFile::ConvertToXml(prefs);
  const iTunesPrefsFile document(prefs, false);
  const pugi::xml_node data = document.DataAfterKey(QStringLiteral("alis:1:iTunes Library Location"));
  FolderItem folder = data ? AliasFolder(data) : FolderItem();
  if (folder.IsNil()) folder = MusicFolderLibrary();
  return LibraryFileIn(folder);
}

FolderItem GetFolderItemFromFileURL(const QString& url) {
  QString text = url;
  const qsizetype at = text.indexOf(QStringLiteral("file://localhost"));
  if (at >= 0) text.replace(at, 16, QStringLiteral("file://"));
  const QUrl parsed(text);
  // A malformed URL or one that is not a local file gives nil.
  if (!parsed.isValid() || !parsed.isLocalFile()) return {};
  const QString path = parsed.toLocalFile();
  // toLocalFile decodes percent escapes, so "%20" in the URL becomes a space in the path.
  return path.isEmpty() ? FolderItem() : FolderItem(QDir::cleanPath(path));
}

} // namespace iTunesSpecialFolder
