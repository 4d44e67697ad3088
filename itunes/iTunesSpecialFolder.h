#pragma once
// Where the user's iTunes files are: the preferences file in the preferences
// folder, and the library file in the folder that the preferences name (else
// "iTunes" in the Music folder).

#include <FolderItem.h>
#include <QString>

namespace iTunesSpecialFolder {

// "com.apple.iTunes.plist" in the preferences folder, whether or not it exists.
FolderItem Prefs();
FolderItem MusicLibrary();
// Rewrites a binary preferences file as XML, then returns "iTunes Library.xml",
// else "iTunes Music Library.xml", of the library folder, or nil when neither
// exists. A stored library location that cannot be read raises
// NilObjectException; one that names a folder missing here falls back to the
// Music folder; a preferences file that is no property list raises XmlException.
FolderItem MusicLibraryMac();
// The local file of a "file://" URL ("file://localhost/…" too); nil for anything else.
FolderItem GetFolderItemFromFileURL(const QString& url);

} // namespace iTunesSpecialFolder
