/*
 * Reads the iTunes preferences property list, converts it, and writes it back. ConvertToXml turns
 * a binary list into libplist's XML text and replaces the file with it. The constructor loads the
 * file's bytes into a pugixml document. DataAfterKey finds a value in that document with an XPath
 * query, and Save serializes the document without formatting and writes it over the same file.
 */
#include "iTunesPrefsFile.h"

#include <Exceptions.h>
#include <QFile>
#include <limits>
#include <plist/plist.h>
#include <sstream>

namespace {

std::optional<QByteArray> ReadAll(const FolderItem& file) {
  QFile f(file.NativePath());
  // An unreadable file gives nothing; ConvertToXml reports this as false and the constructor as
  // XmlException.
  if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
  return f.readAll();
}

// libplist's XML text of a binary property list, or nothing when it is not one.
std::optional<QByteArray> BinaryToXml(const QByteArray& bytes) {
  // Buffers under 8 bytes are refused, and so are buffers too large for a uint32 length; the
  // second check keeps the cast below from cutting the length short.
  if (bytes.size() < 8 || bytes.size() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  const auto length = static_cast<std::uint32_t>(bytes.size());
  if (!plist_is_binary(bytes.constData(), length)) return std::nullopt;
  plist_t root = nullptr;
  plist_from_bin(bytes.constData(), length, &root);
  if (!root) return std::nullopt;
  char* xml = nullptr;
  std::uint32_t xmlLength = 0;
  plist_to_xml(root, &xml, &xmlLength);
  // The tree is freed as soon as its text exists, and that text is copied into a QByteArray before
  // libplist's buffer is freed.
  plist_free(root);
  if (!xml) return std::nullopt;
  QByteArray result(xml, static_cast<qsizetype>(xmlLength));
  plist_to_xml_free(xml);
  return result;
}

} // namespace

bool iTunesPrefsFile::ConvertToXml(const FolderItem& prefs) {
  if (prefs.IsNil() || !prefs.Exists()) return true;
  const auto bytes = ReadAll(prefs);
  if (!bytes) return false;
  // Only a file that starts with "bplist" is converted; an XML file or any other file counts as
  // success and is left untouched.
  if (!bytes->startsWith("bplist")) return true;
  const auto xml = BinaryToXml(*bytes);
  return xml && WriteFileAtomically(prefs, *xml);
}

iTunesPrefsFile::iTunesPrefsFile(const FolderItem& prefs, bool preserveWhiteSpace) : _file(prefs) {
  if (prefs.IsNil()) throw NilObjectException(QStringLiteral("no iTunes preferences file"));
  if (!prefs.Exists()) return;
  const auto bytes = ReadAll(prefs);
  if (!bytes) throw XmlException(QStringLiteral("cannot read %1").arg(prefs.NativePath()));
  // The declaration, doctype, comments and processing instructions are kept in the tree, so Save
  // writes them back along with the data.
  unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_doctype |
                     pugi::parse_comments | pugi::parse_pi;
  if (preserveWhiteSpace) options |= pugi::parse_ws_pcdata;
  const pugi::xml_parse_result result = _document.load_buffer(bytes->constData(), bytes->size(), options);
  if (!result)
    throw XmlException(QStringLiteral("%1 is no XML property list: %2 at offset %3")
                           .arg(prefs.NativePath(), QString::fromUtf8(result.description()))
                           .arg(result.offset));
}

pugi::xml_node iTunesPrefsFile::DataAfterKey(const QString& key) const {
  pugi::xpath_variable_set variables;
  const std::string keyText = key.toStdString();
  // The key is passed as an XPath variable rather than pasted into the query text, so quotes
  // inside it cannot change the query.
  variables.set("k", keyText.c_str());
  const pugi::xpath_query query("//key[text() = $k]/following-sibling::data[1]", &variables);
  const pugi::xpath_node_set found = query.evaluate_node_set(_document);
  return found.empty() ? pugi::xml_node() : found.first().node();
}

void iTunesPrefsFile::Save() const {
  std::ostringstream out;
  // format_raw adds no indentation or line breaks of its own.
  _document.save(out, "", pugi::format_raw, pugi::encoding_utf8);
  const std::string text = out.str();
  if (!WriteFileAtomically(_file, QByteArray::fromStdString(text)))
    throw IOException(QStringLiteral("cannot save %1").arg(_file.NativePath()));
}
