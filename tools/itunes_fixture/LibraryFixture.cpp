/*
 * Writes a small iTunes-style property list. Xml places one Entry per track between a fixed
 * header, whose version fields make the reader accept it as a library, and a single master
 * "Library" playlist with no items. Write saves that text to a file.
 */
#include "LibraryFixture.h"

#include "AudioFixture.h"

#include <QFile>

namespace LibraryFixture {

namespace {

// Escapes &, <, > and quotes so names holding markup characters stay inside their string element,
// then converts to UTF-8.
QByteArray Escaped(const QString& text) {
  return text.toHtmlEscaped().toUtf8();
}

// Each track's dict is keyed by its id and its fields come in a fixed order. Total Time and
// Location are left out when absent, so tests can build tracks without them.
QByteArray Entry(const FixtureTrack& t) {
  QByteArray e = "\t\t<key>" + QByteArray::number(t.Id) + "</key>\n\t\t<dict>\n";
  const auto integer = [&e](const char* key, qint64 v) {
    e += "\t\t\t<key>" + QByteArray(key) + "</key><integer>" + QByteArray::number(v) + "</integer>\n";
  };
  const auto text = [&e](const char* key, const QString& v) {
    e += "\t\t\t<key>" + QByteArray(key) + "</key><string>" + Escaped(v) + "</string>\n";
  };
  integer("Track ID", t.Id);
  text("Name", t.Name);
  text("Kind", t.Kind);
  integer("Size", t.Size);
  // Only an empty optional skips the key: a TotalTime of 0 is still written.
  if (t.TotalTime) integer("Total Time", *t.TotalTime);
  integer("Bit Rate", t.BitRate);
  text("Persistent ID", t.PersistentId);
  if (!t.Path.isEmpty()) text("Location", AudioFixture::FileUrl(t.Path));
  return e + "\t\t</dict>\n";
}

} // namespace

QByteArray Xml(const QList<FixtureTrack>& tracks) {
  QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
                   "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
                   "<plist version=\"1.0\">\n<dict>\n"
                   "\t<key>Major Version</key><integer>1</integer>\n"
                   "\t<key>Minor Version</key><integer>1</integer>\n"
                   "\t<key>Application Version</key><string>10.2.1</string>\n"
                   "\t<key>Tracks</key>\n\t<dict>\n";
  for (const FixtureTrack& t : tracks)
    xml += Entry(t);
  // The one playlist carries no items, so the file holds tracks but no playlist membership.
  return xml + "\t</dict>\n\t<key>Playlists</key>\n\t<array>\n"
               "\t\t<dict>\n\t\t\t<key>Name</key><string>Library</string>\n"
               "\t\t\t<key>Master</key><true/>\n\t\t\t<key>Playlist ID</key><integer>1</integer>\n"
               "\t\t\t<key>Playlist Persistent ID</key><string>0000000000000001</string>\n\t\t</dict>\n"
               "\t</array>\n</dict>\n</plist>\n";
}

// False when the file cannot be opened, the write returns -1, or the flush fails. The && chain
// stops at the first failure.
bool Write(const QString& path, const QList<FixtureTrack>& tracks) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(Xml(tracks)) >= 0 && file.flush();
}

} // namespace LibraryFixture
