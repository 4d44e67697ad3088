/*
 * Binds each header key that the library object reads to a setter that writes the value found at
 * that key into the object. Each handler writes only while Info points at a library object; the
 * header parse sets Info before its scan and clears it after, so a handler run at any other time
 * changes nothing.
 */
#include "iTunesHeaderTokens.h"

#include "ValueReaders.h"
#include "iTunesClass.h"

using ValueReaders::GrabInteger;
using ValueReaders::GrabString;

iTunesHeaderTokens::iTunesHeaderTokens() {
  Register(QStringLiteral("Major Version"),
           [](iTunesClass& l, const ElfData& b, std::int64_t v) { l.MajorVersion = GrabInteger(b, v); });
  Register(QStringLiteral("Minor Version"),
           [](iTunesClass& l, const ElfData& b, std::int64_t v) { l.MinorVersion = GrabInteger(b, v); });
  Register(QStringLiteral("Application Version"),
           [](iTunesClass& l, const ElfData& b, std::int64_t v) { l.ApplicationVersion = GrabString(b, v); });
  Register(QStringLiteral("Music Folder"),
           [](iTunesClass& l, const ElfData& b, std::int64_t v) { l.MusicFolderText = GrabString(b, v); });
  Register(QStringLiteral("Library Persistent ID"), [](iTunesClass& l, const ElfData& b, std::int64_t v) {
    l.LibraryPersistentID = GrabString(b, v);
  });
}

void iTunesHeaderTokens::Register(const QString& key, Setter setter) {
  // The handler receives the key's position in the scanned buffer, and the setter reads the value
  // from there.
  TokenHandler(key, [this, setter](const ElfData& buffer, std::int64_t, std::int64_t, std::int64_t position) {
    if (Info) setter(*Info, buffer, position);
    return 0;
  });
}
