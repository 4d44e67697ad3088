#pragma once
// The user's iTunes preferences file as an XML property list. A binary file is
// first rewritten as XML in-process, through a temporary file and a rename, so
// that a failure never leaves the user's file half-written.

#include <FolderItem.h>
#include <QString>
#include <optional>
#include <pugixml.hpp>

class iTunesPrefsFile {
public:
  // Rewrites a binary property list as XML; any other file (or none) is left as
  // it is. False when a binary file could not be converted.
  static bool ConvertToXml(const FolderItem& prefs);

  // Loads the file; a missing file gives an empty document, a file that is no
  // XML raises XmlException. `preserveWhiteSpace` keeps the line breaks and
  // tabs inside text values.
  iTunesPrefsFile(const FolderItem& prefs, bool preserveWhiteSpace);

  // The first "data" element after the "key" element with this text, or a null node.
  pugi::xml_node DataAfterKey(const QString& key) const;
  // Writes the document back through a temporary file; IOException when it fails.
  void Save() const;

private:
  FolderItem _file;
  pugi::xml_document _document;
};
