/*
 * Checks the file-name rules of Path and AlbumNames with Qt data-driven tests, where each _data
 * slot fills a table and its partner slot fetches one row at a time and compares. A title is first
 * cleaned by CleanStringForFileName, then may be turned into the strict-disk form and then the
 * plain-ASCII form; the ladder tests check the names asked of a disk in that order, ending in a
 * numbered "Album N" name. Further slots check which mount types count as carried between systems,
 * cutting long names at UTF-8 character boundaries, and the choice of a free numbered export
 * folder. uniqueExportFolder changes HOME and XDG_CONFIG_HOME for the whole test process.
 */
#include "Path.h"

#include "AlbumNames.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

class PathTest : public QObject {
  Q_OBJECT

private slots:
  void invalidListOrder();
  void clean_data();
  void clean();
  void strictDisksForm_data();
  void strictDisksForm();
  void plainLetters_data();
  void plainLetters();
  void ladder_data();
  void ladder();
  void numberedNamesAreNoOtherAlbums();
  void carriedBetweenSystems_data();
  void carriedBetweenSystems();
  void longNamesAreCutAtCharacterBoundaries_data();
  void longNamesAreCutAtCharacterBoundaries();
  void uniqueExportFolder_data();
  void uniqueExportFolder();
};

// The list has 42 entries: four printable ones, the 32 control codes in order at indexes 4 to 35,
// then six from index 36. ":" appears twice, and "\\\\" in source is a two-character entry of two
// backslashes. That is why a single backslash survives cleaning while a pair does not.
void PathTest::invalidListOrder() {
  const QStringList list = Path::GetInvalidFileNameChars();
  QCOMPARE(list.size(), 42);
  QCOMPARE(list.mid(0, 4), (QStringList{"\"", "<", ">", "|"}));
  for (int code = 0; code < 32; ++code)
    QCOMPARE(list.at(4 + code), QString(QChar(code)));
  QCOMPARE(list.mid(36), (QStringList{":", "*", "?", "\\\\", "/", ":"}));
}

void PathTest::clean_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  // An empty name, or one that trims to empty, gets the fallback "Unknown" instead of an empty
  // file name.
  QTest::newRow("empty") << ""
                         << "Unknown";
  QTest::newRow("only spaces") << "   "
                               << "Unknown";
  // Each listed character becomes exactly one underscore, so the length is kept.
  QTest::newRow("only listed characters") << "???"
                                          << "___";
  QTest::newRow("every listed printable") << "\"<>|:*?/"
                                          << "________";
  QTest::newRow("slash and colon between letters") << "a/b:c"
                                                   << "a_b_c";
  // The list holds only the two-backslash sequence, so a lone backslash is left alone.
  QTest::newRow("one backslash stays") << "a\\b"
                                       << "a\\b";
  QTest::newRow("two backslashes") << "a\\\\b"
                                   << "a_b";
  // Pairs match from the left: the first two backslashes become one underscore and the third
  // stays.
  QTest::newRow("three backslashes") << "\\\\\\"
                                     << "_\\";
  QTest::newRow("four backslashes") << "\\\\\\\\"
                                    << "__";
  // The tab is control code 9 and becomes an underscore, rather than being trimmed away like the
  // spaces in the next row.
  QTest::newRow("leading tab kept as underscore") << "\tHoliday"
                                                  << "_Holiday";
  QTest::newRow("leading and trailing spaces trimmed") << "  Holiday  "
                                                       << "Holiday";
  QTest::newRow("line feed inside") << "a\nb"
                                    << "a_b";
  QTest::newRow("nul character") << QString("a") + QChar(0) + "b"
                                 << "a_b";
  QTest::newRow("database path") << ":Thumbs:F1067_1.ithmb"
                                 << "_Thumbs_F1067_1.ithmb";
  QTest::newRow("database path without root") << "F1_A:x.ithmb"
                                              << "F1_A_x.ithmb";
  // A name made only of dots, which would name the current or parent folder, has every dot
  // replaced.
  QTest::newRow("dot") << "."
                       << "_";
  QTest::newRow("dot dot") << ".."
                           << "__";
  // Trimming comes first: " ... " becomes "..." and then "___".
  QTest::newRow("dots after trim") << " ... "
                                   << "___";
  // Dots count only when the whole name is dots.
  QTest::newRow("dots with letters stay") << "..a"
                                          << "..a";
  QTest::newRow("non-latin title") << "Café Ünïcødé 写真"
                                   << "Café Ünïcødé 写真";
}

void PathTest::clean() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  QCOMPARE(Path::CleanStringForFileName(text), expected);
}

// What a disk that refused a cleaned name is asked to take instead: the same
// length, only the characters such disks refuse replaced.
void PathTest::strictDisksForm_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("expected");
  // A lone backslash passes the file-name rule but is refused here, one for one, so the length is
  // kept.
  QTest::newRow("single backslash the name rule keeps") << "Back\\slash"
                                                        << "Back_slash";
  // The file-name rule turns "a" plus three backslashes plus "b" into "a_\b", and the strict form
  // then replaces the remaining backslash, giving "a__b".
  QTest::newRow("backslash left of three") << "a\\\\\\b"
                                           << "a__b";
  QTest::newRow("trailing dots") << "Trail.."
                                 << "Trail__";
  QTest::newRow("dot inside stays") << "v1.2 x"
                                    << "v1.2 x";
  QTest::newRow("nothing refused") << "Holiday"
                                   << "Holiday";
  QTest::newRow("non-latin title stays") << "Café 写真"
                                         << "Café 写真";
  QTest::newRow("trailing dot") << "Trip."
                                << "Trip_";
  // A device name gets an underscore after its base name and before any extension, whatever the
  // letter case.
  QTest::newRow("device name") << "CON"
                               << "CON_";
  QTest::newRow("device name in small letters with an extension") << "nul.txt"
                                                                  << "nul_.txt";
  QTest::newRow("device name in mixed case") << "Aux"
                                             << "Aux_";
  QTest::newRow("printer") << "PRN"
                           << "PRN_";
  QTest::newRow("first serial port") << "COM1"
                                     << "COM1_";
  // The underscore goes before the first dot, so "lpt9.tar.gz" becomes "lpt9_.tar.gz".
  QTest::newRow("last parallel port, two extensions") << "lpt9.tar.gz"
                                                      << "lpt9_.tar.gz";
  // The file-name rule trims "con " to "con" first, which the strict form then marks.
  QTest::newRow("device name with a trailing space") << "con "
                                                     << "con_";
  QTest::newRow("device name ending in a dot") << "CON."
                                               << "CON_";
  QTest::newRow("port 0") << "COM0"
                          << "COM0_";
  QTest::newRow("parallel port 0 in small letters") << "lpt0"
                                                    << "lpt0_";
  // Superscripts one to three count as port digits and make a device name; superscript four does
  // not.
  QTest::newRow("superscript one") << "COM\u00B9"
                                   << "COM\u00B9_";
  QTest::newRow("superscript two with an extension") << "com\u00B2.jpg"
                                                     << "com\u00B2_.jpg";
  QTest::newRow("superscript three, parallel") << "LPT\u00B3"
                                               << "LPT\u00B3_";
  QTest::newRow("superscript four is no port") << "COM\u2074"
                                               << "COM\u2074";
  QTest::newRow("device name, a space before the extension") << "Con .jpg"
                                                             << "Con_ .jpg";
  // Only an exact device base name is marked: longer words, port ten and a device name inside a
  // longer name stay.
  QTest::newRow("longer word") << "CONSOLE"
                               << "CONSOLE";
  QTest::newRow("port ten") << "COM10"
                            << "COM10";
  QTest::newRow("device name inside") << "My CON"
                                      << "My CON";
}

void PathTest::strictDisksForm() {
  QFETCH(QString, title);
  QFETCH(QString, expected);
  const QString strict = Path::CleanStringForStrictDisks(Path::CleanStringForFileName(title));
  QCOMPARE(strict, expected);
  // The strict form must be a fixed point, so applying it again to a marked name adds no second
  // underscore.
  QCOMPARE(Path::CleanStringForStrictDisks(strict), strict);
}

// What a disk that refused the strict form is asked next: plain ASCII that
// every disk and character set stores, the strict rules applied again.
void PathTest::plainLetters_data() {
  QTest::addColumn<QString>("title");
  QTest::addColumn<QString>("expected");
  // Unlike the strict form, the plain form may change the length: "Straße" becomes "Strasse" and
  // "Æ" becomes "AE". Letters with no ASCII form become one underscore each, as with "夏" giving
  // "_". The strict rules still follow, so "com¹" turns into "com1" and then "com1_".
  const QList<std::pair<const char*, const char*>> rows{
      {"Caf\u00e9", "Cafe"},
      {"Cafe\u0301 in decomposed form", "Cafe in decomposed form"},
      {"Sommer in M\u00fcnchen", "Sommer in Munchen"},
      {"Stra\u00dfe", "Strasse"},
      {"\u00c6r\u00f8 \u0152uvre", "AEro OEuvre"},
      {"\u0141\u00f3d\u017a", "Lodz"},
      {"Cr\u00e8me br\u00fbl\u00e9e.", "Creme brulee_"},
      {"\ufb01ne \uff26\uff55\uff4c\uff4c", "fine Full"},
      {"a\uff1ab", "a_b"},
      {"\u590f", "_"},
      {"\u590f 2009", "_ 2009"},
      {"Party \U0001F389", "Party _"},
      {"\u2764\ufe0f", "_"},
      {"\u00bd day", "_ day"},
      {"It\u2019s \u2013 fine", "It's - fine"},
      {"com\u00b9", "com1_"},
      {"COM\u00b2.jpg", "COM2_.jpg"},
      {"lpt\u00b3 ", "lpt3_"},
      {"CON", "CON_"},
      {"Nothing to change", "Nothing to change"},
  };
  // Each UTF-8 title also serves as its row's name.
  for (const auto& [title, expected] : rows)
    QTest::newRow(title) << QString::fromUtf8(title) << QString::fromUtf8(expected);
}

void PathTest::plainLetters() {
  QFETCH(QString, title);
  QFETCH(QString, expected);
  const QString plain = Path::CleanStringForPlainLetters(Path::CleanStringForFileName(title));
  QCOMPARE(plain, expected);
  // Every character of the plain form must be printable ASCII, from space to tilde.
  for (const QChar c : plain)
    QVERIFY2(c.unicode() >= 0x20 && c.unicode() < 0x7F, qPrintable(plain));
  // The plain form must need no further strict change and no further plain change.
  QCOMPARE(Path::CleanStringForStrictDisks(plain), plain);
  QCOMPARE(Path::CleanStringForPlainLetters(plain), plain);
}

// The names a disk is asked in turn for an album folder, each after it
// refused the one before, as the album among those of an export asks.
void PathTest::ladder_data() {
  QTest::addColumn<QStringList>("titles"); // of the export's albums, in order
  QTest::addColumn<int>("album");          // the one asking, from 0
  QTest::addColumn<bool>("strictFirst");
  QTest::addColumn<QStringList>("expected");
  // Album index 1 asks its cleaned title, then the plain form, then the numbered name "Album 2",
  // which comes from its index plus one.
  QTest::newRow("accents") << QStringList{"Summer", "Caf\u00e9"} << 1 << false
                           << QStringList{"Caf\u00e9", "Cafe", "Album 2"};
  // With strictFirst the strict form "Café_" replaces the cleaned title as the first name asked.
  QTest::newRow("accents on a carried disk")
      << QStringList{"Caf\u00e9."} << 0 << true << QStringList{"Caf\u00e9_", "Cafe_", "Album 1"};
  // A rung equal to the one before is not asked twice, so a plain title goes straight to its
  // numbered name.
  QTest::newRow("plain already") << QStringList{"Summer"} << 0 << false << QStringList{"Summer", "Album 1"};
  QTest::newRow("a reserved name") << QStringList{"a", "CON"} << 1 << false
                                   << QStringList{"CON", "CON_", "Album 2"};
  // Each distinct form is asked in turn: cleaned, strict with an underscore, plain with the
  // superscript turned into a digit, and then numbered.
  QTest::newRow("a reserved name with a superscript")
      << QStringList{"com\u00b9"} << 0 << false << QStringList{"com\u00b9", "com\u00b9_", "com1_", "Album 1"};
  // The plain form "_" of a title in another script is not asked; the ladder goes on to the
  // numbered name.
  QTest::newRow("another script: no plain form")
      << QStringList{"x", "y", "\u590f"} << 2 << false << QStringList{"\u590f", "Album 3"};
  QTest::newRow("emoji alone, carried")
      << QStringList{"\U0001F389"} << 0 << true << QStringList{"\U0001F389", "Album 1"};
  // Album 0's title "Album 2" already takes that name, so album 1's numbered name gets " (2)".
  QTest::newRow("a title that is a numbered name")
      << QStringList{"Album 2", "\u590f"} << 1 << false << QStringList{"\u590f", "Album 2 (2)"};
  // Album 1's plain form "album 1" folds equal to "Album 1" regardless of case, so album 0's
  // numbered name gets " (2)".
  QTest::newRow("a plain form that is a numbered name, in another case")
      << QStringList{"\u590f", "alb\u00fcm 1"} << 0 << false << QStringList{"\u590f", "Album 1 (2)"};
  // Two albums with the same title share the number of the first one, so album 2 gets "Album 1".
  QTest::newRow("the number of the first album of a name")
      << QStringList{"\u590f", "x", "\u590f"} << 2 << false << QStringList{"\u590f", "Album 1"};
}

void PathTest::ladder() {
  QFETCH(QStringList, titles);
  QFETCH(int, album);
  QFETCH(bool, strictFirst);
  QFETCH(QStringList, expected);
  QStringList asked;
  for (const QString& title : titles)
    asked << Path::CleanStringForFileName(QString::fromUtf8(title.toUtf8()));
  AlbumNames names(asked);
  QCOMPARE(names.Ladder(asked[album], strictFirst), expected);
}

// Whatever the titles, the numbered names of an export are no name any album
// of it may take on the way down, in any letter case, nor one another's.
void PathTest::numberedNamesAreNoOtherAlbums() {
  // The titles are chosen to collide with numbered names in different cases and forms, with one
  // title repeated and one emoji.
  const QStringList titles{"Album 1",  "\u590f",      "album 2 (2)",  "ALB\u00dcM 2", "\u590f",
                           "Album 4.", "Album 5 (2)", "\u00c1lbum 5", "Album 6 (3)",  "\U0001F389"};
  AlbumNames names(titles);
  QSet<QString> forms;
  // Every form a title may take on the way down is gathered, folded so that letter case plays no
  // part.
  for (const QString& title : titles)
    for (const QString& form :
         {title, Path::CleanStringForStrictDisks(title), Path::CleanStringForPlainLetters(title)})
      forms.insert(AlbumNames::Folded(form));
  QSet<QString> numbered;
  for (const QString& title : titles) {
    // The last rung with strictFirst is the numbered name.
    const QString last = names.Ladder(title, true).last();
    QVERIFY2(!forms.contains(AlbumNames::Folded(last)), qPrintable(last));
    // Folded numbered names that differ from one another grow this set, so a clash between two
    // albums would show in its size.
    numbered.insert(AlbumNames::Folded(last));
  }
  // The two albums of one name share theirs.
  QCOMPARE(numbered.size(), titles.size() - 1);
}

// The types and sources as the mount table shows them: the kernel's own
// drivers, exfat-fuse and ntfs-3g on a block device ("fuseblk"), the FUSE FAT
// driver ("fuse.fusefat"), and a FUSE driver whose type the kernel knows
// only as "fuse", its name before the '#' of the source.
void PathTest::carriedBetweenSystems_data() {
  QTest::addColumn<QString>("type");
  QTest::addColumn<QString>("source");
  QTest::addColumn<bool>("carried");
  // Each listed FAT, exFAT or NTFS type on a block device counts as carried.
  for (const char* type : {"vfat", "msdos", "exfat", "ntfs", "ntfs3", "ntfs-3g", "fuseblk", "fuse.exfat",
                           "fuse.ntfs-3g", "fuse.vfat", "fuse.fusefat"})
    QTest::newRow(type) << type << "/dev/sdb1" << true;
  // For the bare type "fuse", the driver name before the '#' of the source decides.
  QTest::newRow("fuse, FAT driver before the #") << "fuse"
                                                 << "fusefat#/media/stick.img" << true;
  QTest::newRow("fuse, exFAT driver before the #") << "fuse"
                                                   << "exfat#/dev/sdb1" << true;
  // Every other type, including bare "fuse" on a block device and the empty type, does not count.
  for (const char* type :
       {"ext4", "btrfs", "xfs", "tmpfs", "fuse", "fuse.sshfs", "fuse.fsync_fault_fs", "nfs", ""})
    QTest::addRow("not %s", type) << type << "/dev/sdb1" << false;
  // ntfs-3g on an image file: the type tells nothing.
  QTest::newRow("not fuse of a file") << "fuse"
                                      << "/tmp/disk.img" << false;
  QTest::newRow("not fuse, sshfs before the #") << "fuse"
                                                << "sshfs#host:/photos" << false;
  // The part before '#' is read only when the type is bare "fuse".
  QTest::newRow("not a # of another type") << "ext4"
                                           << "fusefat#/dev/sdb1" << false;
}

void PathTest::carriedBetweenSystems() {
  QFETCH(QString, type);
  QFETCH(QString, source);
  QFETCH(bool, carried);
  QCOMPARE(Path::CarriedBetweenSystems(type, source), carried);
}

void PathTest::longNamesAreCutAtCharacterBoundaries_data() {
  QTest::addColumn<QString>("text");
  QTest::addColumn<QString>("expected");
  // 300 ASCII letters are cut to 240 one-byte characters.
  QTest::newRow("ascii") << QString(300, 'a') << QString(240, 'a');
  // "é" is two bytes in UTF-8, so 120 of them fill 240 bytes.
  QTest::newRow("two-byte letters") << QString(200, QChar(0xE9)) << QString(120, QChar(0xE9));
  // 239 bytes then a three-byte letter: it cannot fit and is dropped whole.
  QTest::newRow("three-byte letter at the edge")
      << QString(239, 'a') + QString(QChar(0x5199)) << QString(239, 'a');
  const QString emoji = QString::fromUcs4(U"\U0001F600");
  // 236 bytes plus the four-byte emoji come to exactly 240, so the emoji stays and "b" is dropped.
  QTest::newRow("surrogate pair kept whole") << QString(236, 'a') + emoji + "b" << QString(236, 'a') + emoji;
  // 237 plus 4 would be 241 bytes, so the whole surrogate pair goes rather than half of it.
  QTest::newRow("surrogate pair dropped whole") << QString(237, 'a') + emoji << QString(237, 'a');
  // The cut leaves 239 letters and one space, and that trailing space is then trimmed.
  QTest::newRow("space at the cut trimmed") << QString(239, 'a') + "  bbb" << QString(239, 'a');
  // The cut comes before the all-dots rule: 260 dots are cut to 240, and each of those becomes an
  // underscore.
  QTest::newRow("dots at the cut") << QString(260, '.') << QString(240, '_');
}

void PathTest::longNamesAreCutAtCharacterBoundaries() {
  QFETCH(QString, text);
  QFETCH(QString, expected);
  const QString cleaned = Path::CleanStringForFileName(text);
  QCOMPARE(cleaned, expected);
  // Whatever the row, the encoded name must fit the byte limit.
  QVERIFY(cleaned.toUtf8().size() <= Path::MaxNameBytes);
}

void PathTest::uniqueExportFolder_data() {
  QTest::addColumn<QStringList>("present"); // "d:" folder, "f:" file, "l:" dangling symbolic link
  QTest::addColumn<QString>("expected");
  QTest::newRow("nothing there") << QStringList{} << "Snapwick 1";
  // The lowest free number is taken, even when higher numbers are already in use.
  QTest::newRow("first gap wins") << QStringList{"d:Snapwick 1", "d:Snapwick 3"} << "Snapwick 2";
  QTest::newRow("after a run") << QStringList{"d:Snapwick 1", "d:Snapwick 2"} << "Snapwick 3";
  // Any entry of that name counts as taken, not only a folder.
  QTest::newRow("a file counts as taken") << QStringList{"f:Snapwick 1"} << "Snapwick 2";
  QTest::newRow("a dangling link counts as taken") << QStringList{"l:Snapwick 1"} << "Snapwick 2";
  QTest::newRow("a link to a folder counts as taken")
      << QStringList{"d:elsewhere", "l:Snapwick 1", "l:Snapwick 2"} << "Snapwick 3";
  // Only an exact, same-case "Snapwick N" name takes a number; "01", lower case and a file with an
  // extension do not.
  QTest::newRow("other names do not count")
      << QStringList{"d:Snapwick", "d:Snapwick 01", "d:snapwick 1", "f:Snapwick 1.jpg"} << "Snapwick 1";
  // Numbers are compared as whole numbers, so after 9 comes 10.
  QTest::newRow("past nine") << QStringList{"d:Snapwick 1", "d:Snapwick 2", "d:Snapwick 3",
                                            "d:Snapwick 4", "d:Snapwick 5", "d:Snapwick 6",
                                            "d:Snapwick 7", "d:Snapwick 8", "d:Snapwick 9"}
                             << "Snapwick 10";
}

// The Pictures folder comes from the XDG settings of a temporary home.
void PathTest::uniqueExportFolder() {
  QFETCH(QStringList, present);
  QFETCH(QString, expected);
  QTemporaryDir home;
  QVERIFY(home.isValid());
  // The Pictures folder is looked up from HOME and the XDG config folder, so both point into the
  // temporary home. The test expects it to resolve to HOME/Pictures.
  qputenv("HOME", QFile::encodeName(home.path()));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
  const QString pictures = home.filePath("Pictures");
  QVERIFY(QDir().mkpath(pictures));
  for (const QString& entry : present) {
    const QString path = pictures + '/' + entry.mid(2);
    if (entry.startsWith("d:")) {
      QVERIFY(QDir().mkpath(path));
    } else if (entry.startsWith("l:")) {
      // Every link points to "elsewhere", which exists only when a row lists it as a folder, so in
      // other rows the link is dangling.
      QVERIFY(QFile::link(pictures + "/elsewhere", path));
    } else {
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
  }
  // Listing the folder before and after the call shows the call only picks a name and creates
  // nothing.
  const QStringList before = QDir(pictures).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
  const FolderItem folder = Path::ReturnUniqueSnapwickFolder();
  QCOMPARE(folder.NativePath(), pictures + '/' + expected);
  // The folder returned must not already exist.
  QVERIFY(!folder.EntryExists());
  QCOMPARE(QDir(pictures).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

QTEST_GUILESS_MAIN(PathTest)
#include "PathTest.moc"
