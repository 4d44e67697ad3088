// Finding the library through the user's iTunes preferences, the stored alias,
// the AutoSync switch and the shared library object. Each test runs in a home
// folder of its own: HOME and XDG_CONFIG_HOME point into a temporary folder, so
// the preferences file is <tmp>/config/com.apple.iTunes.plist and the Music
// folder <tmp>/home/Music.
#include "FileHash.h"
#include "MacAliasRecord.h"
#include "iTunesClass.h"
#include "iTunesSpecialFolder.h"

#include <Exceptions.h>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>
#include <plist/plist.h>

namespace {

// Creates the parent folders first, because init removes the config and home trees before each
// test. A failed open or a short write ends the whole run through qFatal instead of failing only
// the current test.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
    qFatal("cannot write %s", qPrintable(path));
}

// Returns an empty array when the file cannot be opened, so a missing file shows up as a failed
// comparison rather than an error.
QByteArray ReadFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Keeps the low 16 bits of v, most significant byte first, so both -1 and 0xFFFF become FF FF.
QByteArray BigEndian16(int v) {
  QByteArray b(2, '\0');
  qToBigEndian<quint16>(static_cast<quint16>(v), b.data());
  return b;
}

// Writes the tag, then the unpadded data length, then the data, then one zero byte when the length
// is odd, so the next item starts at an even offset. A 5-byte path gives 2 + 2 + 5 + 1 = 10 bytes.
QByteArray Item(int tag, const QByteArray& data) {
  QByteArray item = BigEndian16(tag) + BigEndian16(int(data.size())) + data;
  if (data.size() % 2) item += '\0';
  return item;
}

// A version-2 alias record made by hand: 4 bytes of creator, the record size,
// the version, 142 bytes of fixed fields (kind, volume name and date, ids, file
// name, types…) left zero because the reader uses none of them, then the tagged
// items: 18 the path on the volume, 19 the volume's mount point when given, and
// the end tag -1.
QByteArray AliasRecord(const QByteArray& path, const QByteArray& mountPoint = {}, int version = 2) {
  // Tag 18 is always present; tag 19 is only added when a mount point is passed.
  QByteArray items = Item(18, path);
  if (!mountPoint.isEmpty()) items += Item(19, mountPoint);
  // The end tag is 0xFFFF with a zero length and no data.
  items += BigEndian16(0xFFFF) + BigEndian16(0);
  // The 150 bytes are 4 of creator, 2 of size, 2 of version and 142 of fixed fields. For a 6-byte
  // path, the item takes 10 bytes and the end tag 4, so the size is 164.
  const int size = 150 + int(items.size());
  // The size sits at byte 4, the first item's tag at byte 150 and its length at byte 152.
  // aliasRecords_data patches these offsets directly.
  return QByteArray(4, '\0') + BigEndian16(size) + BigEndian16(version) + QByteArray(142, '\0') + items;
}

// A binary property list, written by libplist, holding the alias and one other value.
QByteArray BinaryPrefs(const QByteArray& alias) {
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "alis:1:iTunes Library Location",
                      plist_new_data(alias.constData(), alias.size()));
  plist_dict_set_item(dict, "Other", plist_new_string("kept"));
  char* bin = nullptr;
  uint32_t length = 0;
  // plist_to_bin allocates the buffer itself. It is released with plist_to_bin_free only after
  // QByteArray has copied it.
  plist_to_bin(dict, &bin, &length);
  QByteArray bytes(bin, length);
  plist_to_bin_free(bin);
  plist_free(dict);
  return bytes;
}

// Wraps body in the XML declaration, the doctype and a single top-level dict. body must therefore
// hold key/value pairs at the dict's level.
QByteArray XmlPrefs(const QByteArray& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
         "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n<plist version=\"1.0\">\n<dict>\n" +
         body + "</dict>\n</plist>\n";
}

// Builds a library with one track and an empty playlist array. A null version leaves out the
// Application Version key entirely. Versions of equal length, such as "10.2" and "10.1", give
// files of equal size, which sharedInstance relies on.
QByteArray Library(const QByteArray& version) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n\t<key>Major "
         "Version</key><integer>1</integer>\n" +
         (version.isNull() ? QByteArray()
                           : "\t<key>Application Version</key><string>" + version + "</string>\n") +
         "\t<key>Tracks</key>\n\t<dict>\n\t\t<key>1</key>\n\t\t<dict>\n\t\t\t<key>Track "
         "ID</key><integer>1</integer>\n"
         "\t\t\t<key>Persistent "
         "ID</key><string>P1</string>\n\t\t</dict>\n\t</dict>\n\t<key>Playlists</key>\n\t<array>\n"
         "\t</array>\n</dict>\n</plist>\n";
}

} // namespace

// Each slot runs after init. The environment set once in initTestCase stays valid because _root
// lives for the whole run.
class PrefsTest : public QObject {
  Q_OBJECT
private slots:
  void initTestCase();
  void init();
  void musicFolderFallback_data();
  void musicFolderFallback();
  void aliasInBinaryPrefs();
  void aliasFailures_data();
  void aliasFailures();
  void startUp_data();
  void startUp();
  void aliasRecords_data();
  void aliasRecords();
  void fileUrls_data();
  void fileUrls();
  void autoSync();
  void autoSyncShortText();
  void sharedInstance();
  void fileHash();

private:
  // This is the folder XDG_CONFIG_HOME points at; musicFolderFallback checks that the code under
  // test looks for its preferences here.
  QString Config() const { return _root.filePath(QStringLiteral("config")); }
  QString PrefsPath() const { return Config() + QStringLiteral("/com.apple.iTunes.plist"); }
  QString MusicITunes() const { return _root.filePath(QStringLiteral("home/Music/iTunes")); }
  // A single temporary folder serves every test. init empties its subfolders instead of replacing
  // it, so HOME and XDG_CONFIG_HOME keep pointing at a valid place.
  QTemporaryDir _root;
};

void PrefsTest::initTestCase() {
  QVERIFY(_root.isValid());
  // Both variables are set before any code under test can read them.
  qputenv("HOME", _root.filePath(QStringLiteral("home")).toUtf8());
  qputenv("XDG_CONFIG_HOME", Config().toUtf8());
}

// Also clears "elsewhere", where alias targets are written. The shared instance is reset so that
// no test sees a library object cached by an earlier one.
void PrefsTest::init() {
  for (const char* folder : {"config", "home", "elsewhere"})
    QDir(_root.filePath(QString::fromLatin1(folder))).removeRecursively();
  QDir().mkpath(Config());
  QDir().mkpath(MusicITunes());
  iTunesClass::ResetSharedInstance();
}

// Without a usable alias, the library is looked for in Music/iTunes. "iTunes Library.xml" wins
// over "iTunes Music Library.xml" when both exist. An empty prefs column means no preferences file
// is written at all.
void PrefsTest::musicFolderFallback_data() {
  QTest::addColumn<QByteArray>("prefs");
  QTest::addColumn<QStringList>("files");
  QTest::addColumn<QString>("found");
  const QByteArray noKey = XmlPrefs("\t<key>Other</key>\n\t<string>x</string>\n");
  QTest::newRow("both files") << QByteArray() << QStringList{"iTunes Library.xml", "iTunes Music Library.xml"}
                              << "iTunes Library.xml";
  QTest::newRow("older name only") << QByteArray() << QStringList{"iTunes Music Library.xml"}
                                   << "iTunes Music Library.xml";
  QTest::newRow("neither") << QByteArray() << QStringList{} << "";
  QTest::newRow("prefs without the key")
      << noKey << QStringList{"iTunes Library.xml"} << "iTunes Library.xml";
}

void PrefsTest::musicFolderFallback() {
  QFETCH(QByteArray, prefs);
  QFETCH(QStringList, files);
  QFETCH(QString, found);
  // When prefs is empty, no preferences file exists during the row.
  if (!prefs.isEmpty()) WriteFile(PrefsPath(), prefs);
  for (const QString& name : files)
    WriteFile(MusicITunes() + u'/' + name, Library("10.2"));
  QCOMPARE(iTunesSpecialFolder::Prefs().NativePath(), PrefsPath());
  const FolderItem library = iTunesSpecialFolder::MusicLibrary();
  // A nil item is compared as a null string, so an empty "found" means a nil result is expected.
  QCOMPARE(library.IsNil() ? QString() : library.NativePath(),
           found.isEmpty() ? QString() : MusicITunes() + u'/' + found);
  // An XML file is never rewritten.
  if (!prefs.isEmpty()) QCOMPARE(ReadFile(PrefsPath()), prefs);
}

// The alias target's library carries version 10.3 and the default folder's carries 10.2. The
// version read back therefore shows which file was chosen.
void PrefsTest::aliasInBinaryPrefs() {
  const QString elsewhere = _root.filePath(QStringLiteral("elsewhere/My Library"));
  WriteFile(elsewhere + QStringLiteral("/iTunes Library.xml"), Library("10.3"));
  WriteFile(MusicITunes() + QStringLiteral("/iTunes Library.xml"), Library("10.2"));
  const QByteArray alias = AliasRecord(elsewhere.toUtf8());
  WriteFile(PrefsPath(), BinaryPrefs(alias));

  QCOMPARE(iTunesSpecialFolder::MusicLibrary().NativePath(),
           elsewhere + QStringLiteral("/iTunes Library.xml"));
  const iTunesClass library(true, false, false);
  QCOMPARE(library.ApplicationVersion, QStringLiteral("10.3"));

  // The file is now an XML property list with the same content.
  const QByteArray rewritten = ReadFile(PrefsPath());
  // Reading the binary preferences converted the file in place to an XML property list.
  QVERIFY(rewritten.startsWith("<?xml"));
  plist_t root = nullptr;
  plist_from_memory(rewritten.constData(), uint32_t(rewritten.size()), &root);
  QVERIFY(root);
  // Two entries: the alias and "Other", with nothing added or dropped by the conversion.
  QCOMPARE(plist_dict_get_size(root), 2u);
  char* data = nullptr;
  uint64_t length = 0;
  plist_get_data_val(plist_dict_get_item(root, "alis:1:iTunes Library Location"), &data, &length);
  QCOMPARE(QByteArray(data, qsizetype(length)), alias);
  // libplist hands back a heap copy of the data, which the caller frees.
  free(data);
  char* other = nullptr;
  plist_get_string_val(plist_dict_get_item(root, "Other"), &other);
  QCOMPARE(QByteArray(other), QByteArray("kept"));
  free(other);
  plist_free(root);
  // No temporary file is left beside it.
  QCOMPARE(QDir(Config()).entryList(QDir::Files | QDir::Hidden), QStringList{"com.apple.iTunes.plist"});
}

// "music" means falling back to the default folder, "nil" means NilObjectException, and "xml"
// means XmlException with the file left untouched. A missing or climbing target falls back; an
// unparsable or empty alias gives nil; a file that is not a property list gives xml.
void PrefsTest::aliasFailures_data() {
  QTest::addColumn<QByteArray>("prefs");
  QTest::addColumn<QString>("outcome");
  const QByteArray missing = AliasRecord(_root.filePath(QStringLiteral("elsewhere/gone")).toUtf8());
  QTest::newRow("folder missing here falls back") << BinaryPrefs(missing) << "music";
  QTest::newRow("climbing path falls back") << BinaryPrefs(AliasRecord("/tmp/../tmp")) << "music";
  QTest::newRow("unreadable alias") << BinaryPrefs(QByteArray(200, 'x')) << "nil";
  QTest::newRow("empty data element")
      << XmlPrefs("\t<key>alis:1:iTunes Library Location</key>\n\t<data></data>\n") << "nil";
  // The length is given explicitly because the literal starts with a NUL byte, which would
  // otherwise end the array at zero bytes.
  QTest::newRow("not a property list") << QByteArray("\x00\x01garbage", 9) << "xml";
  // The first 20 bytes of a valid binary list, cut off before its content.
  QTest::newRow("truncated binary list") << BinaryPrefs(missing).left(20) << "xml";
}

void PrefsTest::aliasFailures() {
  QFETCH(QByteArray, prefs);
  QFETCH(QString, outcome);
  // The default library exists in every row, so the "music" outcome has a file to find.
  WriteFile(MusicITunes() + QStringLiteral("/iTunes Library.xml"), Library("10.2"));
  WriteFile(PrefsPath(), prefs);
  if (outcome == "music") {
    QCOMPARE(iTunesSpecialFolder::MusicLibrary().NativePath(),
             MusicITunes() + QStringLiteral("/iTunes Library.xml"));
  } else if (outcome == "nil") {
    QVERIFY_THROWS_EXCEPTION(NilObjectException, iTunesSpecialFolder::MusicLibrary());
  } else {
    QVERIFY_THROWS_EXCEPTION(XmlException, iTunesSpecialFolder::MusicLibrary());
    // A file that cannot be converted is left exactly as it was.
    QCOMPARE(ReadFile(PrefsPath()), prefs);
  }
}

// An empty library column means no library file is written. A missing version key yields an empty
// ApplicationVersion.
void PrefsTest::startUp_data() {
  QTest::addColumn<QByteArray>("library");
  QTest::addColumn<QString>("version");
  QTest::newRow("no library") << QByteArray() << "";
  QTest::newRow("supported") << Library("10.2") << "10.2";
  QTest::newRow("newer") << Library("10.3") << "10.3";
  QTest::newRow("no version key") << Library(QByteArray()) << "";
}

void PrefsTest::startUp() {
  QFETCH(QByteArray, library);
  QFETCH(QString, version);
  if (library.isEmpty()) {
    // With no library file, constructing the object throws.
    QVERIFY_THROWS_EXCEPTION(NilObjectException, iTunesClass(true, false, false));
    return;
  }
  WriteFile(MusicITunes() + QStringLiteral("/iTunes Library.xml"), library);
  const iTunesClass itunes(true, false, false);
  QCOMPARE(itunes.ApplicationVersion, version);
  QVERIFY(itunes.Tracks().isEmpty());
}

// An empty expected path means PosixPath returned no value, which value_or turns into an empty
// string.
void PrefsTest::aliasRecords_data() {
  QTest::addColumn<QByteArray>("record");
  QTest::addColumn<QString>("path");
  const QByteArray good = AliasRecord("/Users/quill/Music/iTunes");
  QTest::newRow("path item") << good << "/Users/quill/Music/iTunes";
  QTest::newRow("odd length padded") << AliasRecord("/odd") << "/odd";
  // The mount point is joined to the path without doubling its trailing slash.
  QTest::newRow("on a mounted volume")
      << AliasRecord("/Music/iTunes", "/Volumes/Big/") << "/Volumes/Big/Music/iTunes";
  QTest::newRow("boot volume") << AliasRecord("/Music", "/") << "/Music";
  // A path without a leading slash gets one.
  QTest::newRow("relative path made absolute") << AliasRecord("Music") << "/Music";
  QTest::newRow("version 3 not read") << AliasRecord("/x", {}, 3) << "";
  // Cutting at 100 bytes stops inside the 142 fixed bytes.
  QTest::newRow("too short") << good.left(100) << "";
  // Dropping the last 2 bytes leaves the declared size 2 bytes larger than the data.
  QTest::newRow("declared size beyond the bytes") << good.left(good.size() - 2) << "";
  QByteArray noEnd = good;
  noEnd.chop(4);
  // The size field at byte 4 is rewritten to the shortened length, so the missing end tag is the
  // only fault.
  qToBigEndian<quint16>(quint16(noEnd.size()), noEnd.data() + 4);
  QTest::newRow("no end tag") << noEnd << "";
  QByteArray longItem = good;
  // Byte 152 is the first item's length field (150 header bytes plus its 2-byte tag). 0xFFF0 runs
  // far past the record's end.
  qToBigEndian<quint16>(quint16(0xFFF0), longItem.data() + 152);
  QTest::newRow("item longer than the record") << longItem << "";
  // Only the end tag follows the fixed fields, so the size is 150 + 4 = 154.
  QTest::newRow("no path item") << (QByteArray(4, '\0') + BigEndian16(154) + BigEndian16(2) +
                                    QByteArray(142, '\0') + BigEndian16(0xFFFF) + BigEndian16(0))
                                << "";
  // The explicit length keeps the NUL byte inside the path.
  QTest::newRow("NUL in path") << AliasRecord(QByteArray("/a\0b", 4)) << "";
}

void PrefsTest::aliasRecords() {
  QFETCH(QByteArray, record);
  QFETCH(QString, path);
  const auto found = MacAliasRecord::PosixPath(record);
  QCOMPARE(found.value_or(QString()), path);
}

// A "localhost" host and an empty host are both accepted. Percent escapes decode as UTF-8 and ".."
// segments are folded. Another scheme or an empty text gives a nil item.
void PrefsTest::fileUrls_data() {
  QTest::addColumn<QString>("url");
  QTest::addColumn<QString>("path");
  QTest::newRow("localhost") << "file://localhost/home/q/Music/a%20b.mp3"
                             << "/home/q/Music/a b.mp3";
  QTest::newRow("no host") << "file:///home/q/Music/a%20b.mp3"
                           << "/home/q/Music/a b.mp3";
  QTest::newRow("utf-8") << "file:///m/Caf%C3%A9.m4a"
                         << "/m/Café.m4a";
  QTest::newRow("dot segments folded") << "file:///m/x/../y.mp3"
                                       << "/m/y.mp3";
  QTest::newRow("web address") << "http://localhost/a.mp3"
                               << "";
  QTest::newRow("empty") << ""
                         << "";
}

void PrefsTest::fileUrls() {
  QFETCH(QString, url);
  QFETCH(QString, path);
  const FolderItem item = iTunesSpecialFolder::GetFolderItemFromFileURL(url);
  QCOMPARE(item.IsNil() ? QString() : item.NativePath(), path);
}

void PrefsTest::autoSync() {
  // The switch is character 19875 of the stored text, counted with its line breaks and tabs.
  QByteArray text = "\n\t";
  // The text starts with "\n\t" and adds 70-character lines (68 letters, then "\n\t") until it
  // reaches at least 20100 characters. Index 19874 lies 62 characters into the line starting at
  // 19812, so it falls on a letter, not a line break.
  for (int line = 0; text.size() < 20100; ++line)
    text += QByteArray(68, "ABCDEFGH"[line % 8]) + "\n\t";
  // With 'E' at this spot, AutoSync reads false. SetAutoSync(true) writes 'A' there, as the
  // expected text shows.
  text[19874] = 'E';
  const QByteArray body = "\t<key>pref:130:Preferences</key>\n\t<data>" + text +
                          "</data>\n\t<key>Other</key>\n\t<string>x</string>\n";
  WriteFile(PrefsPath(), XmlPrefs(body));

  const iTunesClass library(ElfData(Library("10.2")), true, false, false);
  QVERIFY(!library.AutoSync());
  // library is const, but SetAutoSync is not.
  const_cast<iTunesClass&>(library).SetAutoSync(true);
  QVERIFY(library.AutoSync());
  QByteArray expected = text;
  expected[19874] = 'A';
  // Only that one character changes: line breaks, tabs and the other key are kept.
  QVERIFY(ReadFile(PrefsPath()).contains("<data>" + expected + "</data>"));
  QVERIFY(ReadFile(PrefsPath()).contains("<key>Other</key>"));
  const_cast<iTunesClass&>(library).SetAutoSync(false);
  QVERIFY(!library.AutoSync());
  // Switching back restores the original character, giving the exact starting text.
  QVERIFY(ReadFile(PrefsPath()).contains("<data>" + text + "</data>"));

  // A binary file is read after its conversion and stays XML.
  plist_t dict = plist_new_dict();
  plist_dict_set_item(dict, "pref:130:Preferences",
                      plist_new_data(QByteArray(16000, '\0').constData(), 16000));
  char* bin = nullptr;
  uint32_t length = 0;
  plist_to_bin(dict, &bin, &length);
  // The file is replaced under the same object, so AutoSync rereads the preferences on each call.
  WriteFile(PrefsPath(), QByteArray(bin, length));
  plist_to_bin_free(bin);
  plist_free(dict);
  QVERIFY(library.AutoSync()); // 16000 zero bytes are Base64 "A"s, however libplist breaks the lines
  QVERIFY(ReadFile(PrefsPath()).startsWith("<?xml"));
}

// With no preferences file, AutoSync is false and SetAutoSync creates none. Data too short to
// reach the switch reads false and is never rewritten. A missing key leaves the file
// byte-identical. An empty data element throws.
void PrefsTest::autoSyncShortText() {
  iTunesClass library(ElfData(Library("10.2")), true, false, false);
  QVERIFY(!library.AutoSync()); // no preferences file
  library.SetAutoSync(true);
  QVERIFY(!QFile::exists(PrefsPath()));

  const QByteArray prefs = XmlPrefs("\t<key>pref:130:Preferences</key>\n\t<data>AAAA</data>\n");
  WriteFile(PrefsPath(), prefs);
  QVERIFY(!library.AutoSync());
  library.SetAutoSync(true);
  QCOMPARE(ReadFile(PrefsPath()), prefs);

  const QByteArray noKey = XmlPrefs("\t<key>Other</key>\n\t<data>AAAA</data>\n");
  WriteFile(PrefsPath(), noKey);
  library.SetAutoSync(false);
  QCOMPARE(ReadFile(PrefsPath()), noKey);

  WriteFile(PrefsPath(), XmlPrefs("\t<key>pref:130:Preferences</key>\n\t<data/>\n"));
  QVERIFY_THROWS_EXCEPTION(NilObjectException, library.AutoSync());
}

void PrefsTest::sharedInstance() {
  const QString file = MusicITunes() + QStringLiteral("/iTunes Library.xml");
  // With no library file at all, NewInstance throws instead of returning nullptr.
  QVERIFY_THROWS_EXCEPTION(NilObjectException, iTunesClass::NewInstance());

  WriteFile(file, QByteArray());
  QCOMPARE(iTunesClass::NewInstance(), nullptr); // an empty file matches the empty start values

  WriteFile(file, Library("10.2"));
  const auto first = iTunesClass::NewInstance();
  QVERIFY(first);
  QCOMPARE(first->ApplicationVersion, QStringLiteral("10.2"));
  QCOMPARE(first->Tracks().size(), 1);
  // An unchanged file gives back the same object.
  QCOMPARE(iTunesClass::NewInstance(), first);

  WriteFile(file, Library("10.1")); // same length, other bytes
  // "10.1" has the same length as "10.2", and the cached object is still returned; the expected
  // behaviour is keyed on the file's size.
  QCOMPARE(iTunesClass::NewInstance(), first);

  WriteFile(file, Library("10.2.5"));
  // "10.2.5" makes the file longer, so a new object is built. The earlier one keeps the version it
  // read.
  const auto second = iTunesClass::NewInstance();
  QVERIFY(second != first);
  QCOMPARE(second->ApplicationVersion, QStringLiteral("10.2.5"));
  QCOMPARE(first->ApplicationVersion, QStringLiteral("10.2"));
}

void PrefsTest::fileHash() {
  const QString empty = _root.filePath(QStringLiteral("home/empty"));
  WriteFile(empty, QByteArray());
  QCOMPARE(FileHash::MD5(FolderItem(empty)), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
  // A nil FolderItem gives an empty string rather than throwing; a path to a missing file throws.
  QCOMPARE(FileHash::MD5(FolderItem()), QString());
  // More than two 4000-byte chunks.
  const QString big = _root.filePath(QStringLiteral("home/big"));
  // 9001 bytes are two full 4000-byte chunks plus 1001 bytes left over.
  QByteArray bytes(9001, 'q');
  WriteFile(big, bytes);
  QCOMPARE(FileHash::MD5(FolderItem(big)),
           QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
  QVERIFY_THROWS_EXCEPTION(NilObjectException,
                           FileHash::MD5(FolderItem(_root.filePath(QStringLiteral("home/none")))));
}

QTEST_GUILESS_MAIN(PrefsTest)
#include "tst_prefs.moc"
