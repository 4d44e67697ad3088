// Whole databases: the root and its sections, the photo database of a device
// object, the local copies, the guarded read, and hostile files.
#include "TestDevice.h"
#include "UsedUpDescriptors.h"

#include <ArtworkDBRoot.h>
#include <BinaryStream.h>
#include <Cooperative.h>
#include <DatabaseStream.h>
#include <DeviceFileSystem.h>
#include <Exceptions.h>
#include <ImageAlbum.h>
#include <ImageAlbumItem.h>
#include <ImageAlbumList.h>
#include <ImageAlbumListContainer.h>
#include <ImageList.h>
#include <ImageListContainer.h>
#include <ListContainerHeaderArtwork.h>
#include <LocalFileNames.h>
#include <Path.h>
#include <PhotoDB.h>
#include <PhotoDbFixture.h>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <StandardFileSystem.h>
#include <Thread.h>
#include <UnknownListContainerArtwork.h>
#include <atomic>
#include <iPodImage.h>
#include <iPodImageFormat.h>
#include <thread>

namespace {
// The current row's value of column `name`, usable inside an expression.
template <class T> T Column(const char* name) {
  // QTest::qData looks up the current data row's entry for the column by name and meta type id, so
  // a column can be read where it is needed instead of being declared first with QFETCH.
  return *static_cast<T*>(QTest::qData(name, ::qMetaTypeId<T>()));
}
} // namespace

using namespace PhotoDbFixture;
using Type = GlobalEnums::MHSDArtworkSectionType;

namespace {
// Parses the bytes as a whole artwork root with no parent, and reports through endsAt, when given,
// the stream position where the read stopped.
std::shared_ptr<ArtworkDBRoot> ReadRoot(const QByteArray& bytes, std::int64_t* endsAt = nullptr) {
  BinaryStream stream(bytes);
  // Set before Read so that every field of the root and its sections is decoded little-endian.
  stream.LittleEndian = true;
  auto root = std::make_shared<ArtworkDBRoot>();
  root->Read(nullptr, stream);
  if (endsAt) *endsAt = stream.Position();
  return root;
}

// Collects the album titles in list order, so a whole album list can be compared with one
// QStringList.
QStringList Titles(const std::shared_ptr<ImageAlbumList>& list) {
  QStringList titles;
  for (const auto& album : list->Albums())
    titles << album->Title();
  return titles;
}

// A type-1 section whose image list holds one image with the given id and no renditions.
QByteArray ImageSection(std::uint32_t id) {
  return Mhsd(1, Mhli({Mhii(id, {})}));
}
// A type-2 section whose album list holds one album with no items; its only string object, of kind
// 1, carries the title in UTF-16.
QByteArray AlbumSection(const QString& title) {
  return Mhsd(2, Mhla({Mhba(1, {StringMhod(1, Utf16(title))}, {})}));
}

// A server log that fails on header-check reports, to make the tree read throw.
class ThrowingApp : public StandInApp {
public:
  using StandInApp::StandInApp;
  // Throws from any report whose subject starts with "ValidateHeader", which aborts the tree read.
  // Every other report is recorded in the owning app's Logged list.
  class Log : public ServerLog {
  public:
    explicit Log(ThrowingApp& app) : _app(app) {}
    void LogMessage(const QString& subject, const QString& text) override {
      if (subject.startsWith(QLatin1String("ValidateHeader")))
        throw RuntimeException(QStringLiteral("log down"));
      // Reports that do not throw are recorded with false as their third field, the same shape
      // other tests read back through Logged.
      _app.Logged.append({subject, text, false});
    }
    void LogMessageSynchronous(const QString&, const QString&) override {}

  private:
    // Only a reference to the app is kept; the Log is a member of that app, so it never outlives
    // it.
    ThrowingApp& _app;
  };
  ServerLog& ServerLoggerFWS() override { return _log; }
  // Built with the enclosing app, so whatever reaches this log is recorded in that app's Logged.
  Log _log{*this};
};
} // namespace

// Each test gets a fresh TestDevice from init and drops it in cleanup. Qt calls these around every
// test function and every data row, so no device tree, log or local copy carries over from one run
// to the next.
class PhotoDbDatabaseTest : public QObject {
  Q_OBJECT

  std::unique_ptr<TestDevice> _device;

private slots:
  void init() { _device = std::make_unique<TestDevice>(); }
  void cleanup() { _device.reset(); }

  void sectionOrders_data();
  void sectionOrders();
  void unknownSectionKeptRaw();
  void rootHeaderTail();

  void typicalDatabaseThroughDevice();
  void missingDatabaseOrPhotoFolder_data();
  void missingDatabaseOrPhotoFolder();
  void brokenRootLeavesNoAlbumList();
  void readsInPlaceWithoutLocalParsing();
  void readFailureIsReportedOnceAndKeepsTree();
  void noDescriptorLeftIsNoDamage_data();
  void noDescriptorLeftIsNoDamage();
  void serialNumberThatIsNoPlainName();
  void devicesReplacedByALinkGetsNoCopy();

  void dataOfRendition_data();
  void dataOfRendition();
  void mountedVolumeIsReadInPlace();
  void localCopyMadeOncePerDevice();
  void concurrentUsersNeverSeeHalfCopy();
  void workerThreadsShareOneCopy();
  void longDevicePathsKeepTheirCopiesApart();
  void copyShortenedWhileInUse();
  void storedPathCannotLeavePhotoFolder();

  void bytesReadPastAreNotReadAgain();
  void hostileCounts_data();
  void hostileCounts();
  void truncatedAtEveryByte();
};

// Each row is a root whose sections come in a different order or count. The columns give the
// number of sections expected, the id of the first image in the image section found by type, and
// the title of the first album in the album section found by type.
void PhotoDbDatabaseTest::sectionOrders_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<int>("sections");
  QTest::addColumn<uint>("imageId");
  QTest::addColumn<QString>("album");
  // A type-3 section holding one file entry, used to put a section of another type ahead of the
  // image and album sections.
  const QByteArray files = Mhsd(3, Mhlf({Mhif(1019, 691200)}));
  QTest::newRow("3,1,2") << Mhfd({files, ImageSection(5), AlbumSection("A")}) << 3 << 5u << "A";
  // With two sections of one type, the expected values (6 and "C") are those of the earlier
  // section.
  QTest::newRow("two image lists") << Mhfd({ImageSection(6), ImageSection(7), AlbumSection("B")}) << 3 << 6u
                                   << "B";
  QTest::newRow("two album lists") << Mhfd({AlbumSection("C"), ImageSection(8), AlbumSection("D")}) << 3 << 8u
                                   << "C";
  // Section bytes follow the header, but a child count of 0 or below means none of them is read.
  QTest::newRow("count 0") << Mhfd({ImageSection(1)}, 0) << 0 << 0u << "";
  QTest::newRow("negative count") << Mhfd({ImageSection(1)}, -3) << 0 << 0u << "";
}

// Sections are looked up by type rather than by position, so the row's order must not change what
// is found.
void PhotoDbDatabaseTest::sectionOrders() {
  QFETCH(QByteArray, bytes);
  QFETCH(int, sections);
  const auto root = ReadRoot(bytes);
  QCOMPARE(int(root->ChildSections().size()), sections);
  // With no sections read, a lookup by type gives null, so the test stops before casting its list
  // container.
  if (sections == 0) {
    QVERIFY(!root->GetChildSection(Type::ImageListSection));
    return;
  }
  const auto images = std::dynamic_pointer_cast<ImageListContainer>(
      root->GetChildSection(Type::ImageListSection)->GetListContainer());
  QCOMPARE(images->ImageList()->Images()[0]->Id(), Column<uint>("imageId"));
  const auto albums = std::dynamic_pointer_cast<ImageAlbumListContainer>(
      root->GetChildSection(Type::AlbumListSection)->GetListContainer());
  QCOMPARE(albums->ImageAlbumList()->Albums()[0]->Title(), Column<QString>("album"));
}

// Type 4 is not decoded by the reader. Its 20 body bytes must be kept as they are, and reading
// must go on with the section that follows it.
void PhotoDbDatabaseTest::unknownSectionKeptRaw() {
  const QByteArray unknown = Mhsd(4, QByteArray(20, 'u'), 96);
  // 116 = 96 + 20, so the third Mhsd argument gives the header length and the body starts right
  // after it.
  QCOMPARE(unknown.size(), 116);
  std::int64_t end = 0;
  const auto root = ReadRoot(Mhfd({unknown, ImageSection(3)}), &end);
  const auto body =
      std::dynamic_pointer_cast<UnknownListContainerArtwork>(root->ChildSections()[0]->GetListContainer());
  QVERIFY(body);
  QCOMPARE(body->Body(), QByteArray(20, 'u'));
  QCOMPARE(body->GetSectionSize(), 116);
  // The type-1 section after the unknown one is still found, so the reader stepped over all 116
  // bytes of it.
  QCOMPARE(root->ChildSections()[1]->Type(), 1);
  // The root's size adds 132 bytes of its own to the sizes of both sections, the unknown one
  // counted at its full 116.
  QCOMPARE(root->GetSectionSize(), 132 + 116 + root->ChildSections()[1]->GetSectionSize());
}

void PhotoDbDatabaseTest::rootHeaderTail() {
  // Built with 40 as its third Mhfd argument, the root keeps 8 header bytes that it does not
  // decode and still reads its first section after them.
  const auto root = ReadRoot(Mhfd({ImageSection(3)}, std::nullopt, 40));
  QCOMPARE(int(root->UnusedHeader().size()), 8);
  QCOMPARE(root->ChildSections()[0]->Type(), 1);
  // The decoded next-id field keeps the value the fixture writes, so the bytes kept aside did not
  // shift the decoded fields.
  QCOMPARE(root->NextImageId(), 200u);
}

// Runs the full device path: the tree is written under the device root, the device object is
// loaded and its album list is read. The expected titles, ids, format id and offset are those of
// the fixture's typical database.
void PhotoDbDatabaseTest::typicalDatabaseThroughDevice() {
  QVERIFY(WriteDeviceTree(_device->root, TypicalDatabase()));
  const auto device = _device->Load();
  const auto albums = device->Photos();
  QVERIFY(albums);
  QCOMPARE(Titles(albums), (QStringList{"Library", "Trip", "Home"}));
  QCOMPARE(albums->Albums()[1]->ImageCount(), 2);
  const auto trip = albums->Albums()[1]->Images();
  QCOMPARE(trip[1]->Id(), 101u);
  const auto largest = trip[1]->LargestFormat();
  QCOMPARE(largest->FormatId(), 1019u);
  QCOMPARE(largest->FileOffset(), 691200u);
  QVERIFY(largest->IsPhoto);
  // Device paths are built as colon-separated paths under an "IPOD:" prefix, whatever the host's
  // separator is.
  QCOMPARE(largest->DeviceFilePath(), QStringLiteral("IPOD:Photos:Thumbs:F1019_1.ithmb"));
  QVERIFY(_device->app->Logged.isEmpty());
  // Reading from a mounted folder creates nothing under the app's "Devices" folder.
  QVERIFY(_device->DevicesFolder().isEmpty());
}

void PhotoDbDatabaseTest::missingDatabaseOrPhotoFolder_data() {
  QTest::addColumn<bool>("photoFolder");
  QTest::newRow("photo folder without database") << true;
  QTest::newRow("no photo folder at all") << false;
}

// Marks the root as a device with an iPod_Control folder but writes no database. Either way the
// database root stays null, not an empty root; compare brokenRootLeavesNoAlbumList, where a root
// object exists but holds no sections.
void PhotoDbDatabaseTest::missingDatabaseOrPhotoFolder() {
  QFETCH(bool, photoFolder);
  QDir(_device->root).mkpath(QStringLiteral("iPod_Control"));
  if (photoFolder) QDir(_device->root).mkpath(QStringLiteral("Photos"));
  const auto device = _device->Load();
  QVERIFY(!device->Photos());
  QVERIFY(!device->PhotoDatabase()->DatabaseRoot);
}

void PhotoDbDatabaseTest::brokenRootLeavesNoAlbumList() {
  QByteArray bytes = TypicalDatabase();
  // Changes the fourth byte of the root's "mhfd" identifier, so the very first header check fails.
  bytes[3] = 'x';
  QVERIFY(WriteDeviceTree(_device->root, bytes));
  const auto device = _device->Load();
  QVERIFY(!device->Photos());
  // A root object is kept even though its header check failed, but no section is read into it.
  QVERIFY(device->PhotoDatabase()->DatabaseRoot->ChildSections().empty());
  QCOMPARE(_device->app->Logged.size(), 1);
  QCOMPARE(_device->app->Logged[0].Subject, QStringLiteral("ValidateHeaderIdentifierFail"));
  // The report's text is the identifier that was expected, not the bytes that were found.
  QCOMPARE(_device->app->Logged[0].Text, QStringLiteral("mhfd"));
  QVERIFY(_device->DevicesFolder().isEmpty());
}

// Builds the file system directly with its own folder prefixes instead of going through
// TestDevice. The database must still be read from the device, and no local copy may be made.
void PhotoDbDatabaseTest::readsInPlaceWithoutLocalParsing() {
  QVERIFY(WriteDeviceTree(_device->root, TypicalDatabase()));
  auto fileSystem = std::make_shared<StandardFileSystem>(
      FolderItem(_device->root), QStringLiteral("IPod"), QStringLiteral("ipod_control:iTunes:"),
      QStringLiteral("ipod_control:"), QStringLiteral("ipod_control:Artwork:"), QStringLiteral("Photos:"));
  const auto device = iPod::Make(fileSystem);
  QCOMPARE(device->Photos()->Albums().size(), std::size_t(3));
  QVERIFY(QFile::exists(_device->root + QStringLiteral("/Photos/Photo Database")));
  QVERIFY(_device->DevicesFolder().isEmpty());
}

void PhotoDbDatabaseTest::readFailureIsReportedOnceAndKeepsTree() {
  // Its log throws on header-check reports, so the failing check aborts the read instead of being
  // logged and skipped.
  ThrowingApp app(FolderItem(_device->dir.path() + QStringLiteral("/data")));
  SetApp(&app);
  QByteArray broken = Mhsd(2, Mhla({}));
  // Spoils the identifier of the second section only, so the first section reads fully before the
  // failure.
  broken[0] = 'X';
  QVERIFY(WriteDeviceTree(_device->root, Mhfd({ImageSection(4), broken})));
  const auto device = _device->Load();
  const auto root = device->PhotoDatabase()->DatabaseRoot;
  // The sections read before the failure stay.
  QCOMPARE(int(root->ChildSections().size()), 1);
  QCOMPARE(root->ChildSections()[0]->Type(), 1);
  QVERIFY(!device->Photos());
  QCOMPARE(app.Logged.size(), 1);
  // Only the read error is recorded. The header report itself threw before it could be appended,
  // and the error is recorded once, with empty text.
  QCOMPARE(app.Logged[0].Subject, QStringLiteral("BaseDatabase.ReadDatabaseError"));
  QCOMPARE(app.Logged[0].Text, QString());
  QVERIFY(_device->DevicesFolder().isEmpty());
  // Puts back the TestDevice's app, since this local app is gone once the test returns.
  SetApp(_device->app.get());
}

// A process with no descriptor left reads nothing of the database: the reader
// is told the shortage, the database is not taken for damaged, and it reads
// whole once descriptors are free again.
void PhotoDbDatabaseTest::noDescriptorLeftIsNoDamage_data() {
  // Each row leaves one descriptor more, so that Parse runs out of descriptors at a later step.
  QTest::addColumn<int>("left");
  QTest::newRow("none left") << 0;
  QTest::newRow("one left: the database's folder not opened") << 1;
  QTest::newRow("two left: the database found, its file not opened") << 2;
}

void PhotoDbDatabaseTest::noDescriptorLeftIsNoDamage() {
  QFETCH(int, left);
  QVERIFY(WriteDeviceTree(_device->root, TypicalDatabase()));
  const auto device = _device->Load();
  const auto database = std::make_shared<PhotoDB>(device);
  // Runs Parse with only `left` descriptors free and returns the refusal it ran into.
  const DescriptorRefusal refused = WithDescriptorsLeft(left, [&] { database->Parse(); });
  QCOMPARE(refused.ErrorNumber, EMFILE);
  QVERIFY2(refused.Message.endsWith(QStringLiteral("too many files are open")), qPrintable(refused.Message));
  // Running out of descriptors must not be taken as damage; otherwise the later Parse would have
  // nothing to read again.
  QVERIFY2(!database->Damaged(), qPrintable(database->DamageReport()));
  // With descriptors free again, the same PhotoDB parses the whole database.
  database->Parse();
  QVERIFY(!database->Damaged());
  QCOMPARE(Titles(database->PhotoAlbumList()), (QStringList{"Library", "Trip", "Home"}));
}

// The database is read into memory, never copied: a link put where a copy
// could go ("Devices") is not followed, and the database is read all the same.
void PhotoDbDatabaseTest::devicesReplacedByALinkGetsNoCopy() {
  QVERIFY(WriteDeviceTree(_device->root, TypicalDatabase()));
  const QString outside = _device->dir.filePath(QStringLiteral("outside"));
  QVERIFY(QDir().mkpath(outside));
  // Replaces the app's Devices folder with a link to a folder outside it. Any local copy would
  // then land outside the app's data.
  QVERIFY(QFile::link(outside, _device->dir.filePath(QStringLiteral("data/Devices"))));
  const auto device = _device->Load();
  QVERIFY(device->Photos());
  // Nothing is written through the link, not even hidden files.
  QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
  // Loading neither removed nor replaced the link.
  QVERIFY(QFileInfo(_device->dir.filePath(QStringLiteral("data/Devices"))).isSymLink());
}

void PhotoDbDatabaseTest::serialNumberThatIsNoPlainName() {
  // A serial made only of letters is used as the folder name unchanged.
  QCOMPARE(LocalFileNames::ForSerialNumber(QStringLiteral("ABCDEFGHIJ")), QStringLiteral("ABCDEFGHIJ"));
  for (const QString& serial :
       {QStringLiteral("../../x"), QStringLiteral(""), QStringLiteral("a b"), QStringLiteral("..")}) {
    const QString name = LocalFileNames::ForSerialNumber(serial);
    // Serials holding path parts, nothing, spaces or ".." become "device-" plus 32 more
    // characters, 39 in all.
    QVERIFY2(name.startsWith(QLatin1String("device-")) && name.size() == 39, qPrintable(name));
  }
}

// Each row runs twice, reading from the device in place and through a local copy, and the results
// must match. imageSize is the rendition's recorded size and bytes is the length expected back.
// The rendition starts at offset 100 of a 1000-byte file.
void PhotoDbDatabaseTest::dataOfRendition_data() {
  QTest::addColumn<bool>("copied"); // read through a local copy, as a phone's files are
  QTest::addColumn<uint>("formatId");
  QTest::addColumn<uint>("imageSize");
  QTest::addColumn<int>("bytes");
  for (const bool copied : {false, true}) {
    const char* road = copied ? "copy" : "in place";
    // For format 1234 the read runs from the offset to the end of the file: 1000 - 100 = 900
    // bytes.
    QTest::addRow("%s, full resolution: offset to end", road) << copied << 1234u << 900u << 900;
    // Neither reads further into the file than the database's renditions reach.
    QTest::addRow("%s, full resolution: no further than the renditions reach", road)
        << copied << 1234u << 10u << 10;
    // For format 3008 the recorded size sets the length: 200 bytes.
    QTest::addRow("%s, raw: image size", road) << copied << 3008u << 200u << 200;
    // Recorded size 2000 asks for more than the file holds, so the read stops at its end: 1000 -
    // 100 = 900 bytes.
    QTest::addRow("%s, raw: file ends first", road) << copied << 3008u << 2000u << 900;
  }
}

void PhotoDbDatabaseTest::dataOfRendition() {
  QFETCH(bool, copied);
  QFETCH(uint, formatId);
  QFETCH(uint, imageSize);
  QByteArray thumb(1000, '\0');
  // The bytes repeat every 251, so data taken from any wrong offset differs from the expected
  // bytes.
  for (int i = 0; i < thumb.size(); ++i)
    thumb[i] = char(i % 251);
  const QByteArray path = StringMhod(3, Utf16(":Thumbs:T.ithmb"));
  QVERIFY(WriteDeviceTree(_device->root,
                          Mhfd({Mhsd(1, Mhli({Mhii(1, {Mhod(2, Mhni(formatId, 100, imageSize, path))})})),
                                Mhsd(2, Mhla({Mhba(1, {}, {Mhia(1)})}))}),
                          {{QStringLiteral("Thumbs/T.ithmb"), thumb}}));
  const auto device = copied ? _device->LoadCopying() : _device->Load();
  const auto format = device->Photos()->Albums()[0]->Images()[0]->LargestFormat();
  const QByteArray data = format->Data();
  QCOMPARE(int(data.size()), Column<int>("bytes"));
  // The data must start exactly at offset 100 of the thumbnail file.
  QCOMPARE(data, thumb.mid(100, data.size()));
}

// The thumbnail file of a mounted volume is read where it is: nothing is
// copied, and the file is open only while a rendition of it is held, so the
// user can unmount the device whenever nothing is being read.
void PhotoDbDatabaseTest::mountedVolumeIsReadInPlace() {
  // Three renditions of 691200 bytes each fill this file. Here the second rendition starts at
  // 691200.
  const QByteArray thumbs(3 * 691200, 'a');
  QVERIFY(
      WriteDeviceTree(_device->root, TypicalDatabase(), {{QStringLiteral("Thumbs/F1019_1.ithmb"), thumbs}}));
  const auto device = _device->Load();
  const auto images = device->Photos()->Albums()[0]->Images();
  const QString onDevice =
      QFileInfo(_device->root + QStringLiteral("/Photos/Thumbs/F1019_1.ithmb")).canonicalFilePath();
  // Counts this process's open descriptors whose link in /proc/self/fd points at the thumbnail
  // file. It relies on Linux's procfs.
  const auto openedTimes = [&] {
    int opened = 0;
    for (const QFileInfo& fd :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System | QDir::Files))
      opened += fd.symLinkTarget() == onDevice;
    return opened;
  };
  QCOMPARE(images[0]->LargestFormat()->Data(), thumbs.left(691200));
  // Data opens the file only for the read, and no descriptor stays open after it.
  QCOMPARE(openedTimes(), 0);
  {
    const RenditionSource first = images[0]->LargestFormat()->Source();
    const RenditionSource second = images[1]->LargestFormat()->Source();
    // Two renditions held from the same file share a single descriptor.
    QCOMPARE(openedTimes(), 1); // one open file for every rendition in it
    QFile file(_device->root + QStringLiteral("/Photos/Thumbs/F1019_1.ithmb"));
    // Writes "b" at the second rendition's offset through a separate handle.
    QVERIFY(file.open(QIODevice::ReadWrite) && file.seek(691200) && file.write("b") == 1);
    file.close();
    // The held source reads the file as it is now, "b" followed by the old "a", not a snapshot
    // taken when the source was made.
    QCOMPARE(second.File->Read(second.Offset, 2), QByteArray("ba"));
  }
  // Once the last source is gone, the file is closed again.
  QCOMPARE(openedTimes(), 0);
  const QDir temp(_device->app->TempFolder().NativePath());
  // Reading in place leaves the temp folder empty.
  QCOMPARE(temp.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
}

void PhotoDbDatabaseTest::localCopyMadeOncePerDevice() {
  QVERIFY(WriteDeviceTree(_device->root, TypicalDatabase(),
                          {{QStringLiteral("Thumbs/F1019_1.ithmb"), QByteArray(3 * 691200, 'a')}}));
  const auto first = _device->LoadCopying();
  const auto format = first->Photos()->Albums()[0]->Images()[0]->LargestFormat();
  const FolderItem copy = format->LocalCopy();
  // The copy is named after the path inside the photo folder, with the separator replaced by "_".
  // It is kept under Temp, in a folder named after the serial number, two levels above it.
  QCOMPARE(copy.Name(), QStringLiteral("Thumbs_F1019_1.ithmb"));
  QCOMPARE(copy.Parent().Parent().Name(), first->SerialNumber());
  QCOMPARE(copy.Parent().Parent().Parent().Name(), QStringLiteral("Temp"));
  // Later calls use the copy, not the device file.
  QFile device(_device->root + QStringLiteral("/Photos/Thumbs/F1019_1.ithmb"));
  QVERIFY(device.open(QIODevice::WriteOnly));
  device.write(QByteArray(3 * 691200, 'b'));
  device.close();
  // The copy already existed before the device file was overwritten, and later reads come from it.
  QCOMPARE(format->Data().left(1), QByteArray("a"));
  // A second device object of the run gets copies of its own.
  const auto second = _device->LoadCopying();
  const auto again = second->Photos()->Albums()[0]->Images()[0]->LargestFormat();
  // A second device object, even one with the same serial, copies into a folder of its own, and so
  // sees the new bytes.
  QVERIFY(again->LocalCopy().Parent() != copy.Parent());
  QCOMPARE(again->Data().left(1), QByteArray("b"));
  // After the copy only the final file is left; nothing written while copying remains.
  QCOMPARE(copy.Parent().Children(), QStringList{"Thumbs_F1019_1.ithmb"}); // no temporary left
}

void PhotoDbDatabaseTest::concurrentUsersNeverSeeHalfCopy() {
  // 3 × 691200 = 2073600 bytes; at 131072 per chunk that is 16 chunks.
  const QByteArray thumbs(3 * 691200, 'c'); // several copy chunks
  QVERIFY(
      WriteDeviceTree(_device->root, TypicalDatabase(), {{QStringLiteral("Thumbs/F1019_1.ithmb"), thumbs}}));
  const auto device = _device->LoadCopying();
  const auto images = device->Photos()->Albums()[0]->Images();
  const auto first = images[0]->LargestFormat();
  const auto second = images[2]->LargestFormat();
  const QString finalName = first->LocalCopy().NativePath();
  // Removing the copy makes the next Data call copy again, and the chunk callback below sees that
  // copy.
  QVERIFY(QFile::remove(finalName));
  // Hand over to the other user after every chunk, and look at the final name meanwhile.
  int checks = 0;
  bool sawPartial = false;
  auto fileSystem = std::dynamic_pointer_cast<StandardFileSystem>(device->FileSystem());
  // Runs after every chunk of the copy. It checks that the final name is either absent or already
  // full-size, then yields so the other thread runs between chunks.
  fileSystem->FileCopyProgress = [&](std::uint64_t, std::uint64_t) {
    ++checks;
    if (QFile::exists(finalName) && QFileInfo(finalName).size() != thumbs.size()) sawPartial = true;
    platform::YieldToNextFiber();
  };
  QByteArray gotA, gotB;
  Thread a([&] { gotA = first->Data(); });
  Thread b([&] { gotB = second->Data(); });
  a.Run();
  b.Run();
  // Waits up to 20000 for both threads to stop.
  QVERIFY(platform::WaitUntil([&] { return !a.IsRunning() && !b.IsRunning(); }, 20000));
  QVERIFY(checks >= 2);
  QVERIFY(!sawPartial);
  // The second user waited for the first one's copy instead of making its own.
  const int chunks = (thumbs.size() + 131071) / 131072;
  // Exactly one copy's worth of chunks (16), so the second reader waited for the first copy and
  // made none of its own.
  QCOMPARE(checks, chunks);
  QCOMPARE(gotA, thumbs.left(691200));
  QCOMPARE(gotB, thumbs.mid(2 * 691200, 691200));
  QCOMPARE(QFileInfo(finalName).size(), thumbs.size());
}

// An export pipeline reads renditions from threads of its own: the first one
// to ask copies the file, the others wait for that copy and read it in place.
void PhotoDbDatabaseTest::workerThreadsShareOneCopy() {
  // The bytes repeat every 253, so each rendition's bytes differ from its neighbours'.
  QByteArray thumbs(3 * 691200, '\0');
  for (int i = 0; i < thumbs.size(); ++i)
    thumbs[i] = char(i % 253);
  QVERIFY(
      WriteDeviceTree(_device->root, TypicalDatabase(), {{QStringLiteral("Thumbs/F1019_1.ithmb"), thumbs}}));
  const auto device = _device->LoadCopying();
  // Atomic because the progress callback runs on whichever reader thread does the copy.
  std::atomic<int> chunks = 0;
  std::dynamic_pointer_cast<StandardFileSystem>(device->FileSystem())->FileCopyProgress =
      [&](std::uint64_t, std::uint64_t) { ++chunks; };
  const auto images = device->Photos()->Albums()[0]->Images();
  constexpr int kReaders = 6;
  std::vector<QByteArray> got(kReaders);
  std::vector<std::thread> readers;
  for (int r = 0; r < kReaders; ++r)
    readers.emplace_back([&, r] { got[r] = images[std::size_t(r % 3)]->LargestFormat()->Data(); });
  for (auto& reader : readers)
    reader.join();
  for (int r = 0; r < kReaders; ++r)
    QCOMPARE(got[r], thumbs.mid((r % 3) * 691200, 691200));
  // All six reads together cost one copy: 16 chunks.
  QCOMPARE(chunks.load(), (thumbs.size() + 131071) / 131072);
}

// Two 300-character paths that differ only at their end: cut to one name's
// length they would be equal, and the second image would show the first's pixels.
void PhotoDbDatabaseTest::longDevicePathsKeepTheirCopiesApart() {
  // 7 + 140 + 1 + 140 + 1 = 289 characters of folders. With the leading ":" and an 8-character
  // file name, each stored path is 298 characters long.
  const QString folders = QStringLiteral("Thumbs:") + QString(140, u'a') + u':' + QString(140, u'b') + u':';
  auto image = [&](std::uint32_t id, const QString& file) {
    return Mhii(id, {Mhod(2, Mhni(3008, 0, 10, StringMhod(3, Utf16(":" + folders + file))))});
  };
  // The same folders on disk, with "/" in place of ":".
  const QString onDisk = QString(folders).replace(u':', u'/');
  QVERIFY(WriteDeviceTree(
      _device->root,
      Mhfd({Mhsd(1, Mhli({image(1, "F1.ithmb"), image(2, "F2.ithmb")})),
            Mhsd(2, Mhla({Mhba(1, {}, {Mhia(1), Mhia(2)})}))}),
      {{onDisk + "F1.ithmb", QByteArray(10, '1')}, {onDisk + "F2.ithmb", QByteArray(10, '2')}}));
  const auto device = _device->Load();
  const auto images = device->Photos()->Albums()[0]->Images();
  QCOMPARE(images.size(), std::size_t(2));
  const auto first = images[0]->LargestFormat();
  const auto second = images[1]->LargestFormat();
  // Checks that the paths really are longer than a single name may be.
  QVERIFY(first->FilePath().size() > 290);
  const FolderItem a = first->LocalCopy(), b = second->LocalCopy();
  QVERIFY(a != b);
  // Each name must fit one path component and still stay distinct from the other.
  QVERIFY(a.Name().toUtf8().size() <= Path::MaxNameBytes);
  QVERIFY(b.Name().toUtf8().size() <= Path::MaxNameBytes);
  QCOMPARE(first->Data(), QByteArray(10, '1'));
  QCOMPARE(second->Data(), QByteArray(10, '2'));
  // The name is the same every time it is asked for.
  QCOMPARE(first->LocalCopy(), a);
}

// Another program shortens a local copy that renditions already read from: the
// renditions past its new end read short and decode to nothing; none of it
// ends the program.
void PhotoDbDatabaseTest::copyShortenedWhileInUse() {
  // Bytes of 128, so that the first rendition has data to decode into a picture.
  const QByteArray thumbs(3 * 691200, char(128));
  QVERIFY(
      WriteDeviceTree(_device->root, TypicalDatabase(), {{QStringLiteral("Thumbs/F1019_1.ithmb"), thumbs}}));
  const auto device = _device->LoadCopying();
  const auto images = device->Photos()->Albums()[0]->Images();
  QCOMPARE(images[0]->LargestFormat()->Data(), thumbs.left(691200));
  // Cuts the copy to the whole first rendition plus 100 bytes of the second, and leaves nothing of
  // the third.
  QVERIFY(QFile::resize(images[0]->LargestFormat()->LocalCopy().NativePath(), 691200 + 100));
  // The copy is not remade because it got shorter; the first rendition lies wholly within what is
  // left.
  QCOMPARE(images[0]->LargestFormat()->Data(), thumbs.left(691200));
  // The second rendition reads only the 100 bytes still present.
  QCOMPARE(images[1]->LargestFormat()->Data(), thumbs.mid(691200, 100));
  QVERIFY(images[0]->LargestFormat()->PictureFromFile());
  QVERIFY(images[2]->LargestFormat()->Data().isEmpty());
  // A rendition with no bytes left gives no picture, rather than failing.
  QVERIFY(!images[2]->LargestFormat()->PictureFromFile());
}

void PhotoDbDatabaseTest::storedPathCannotLeavePhotoFolder() {
  // The stored path climbs out of the photo folder to the device root.
  const QByteArray path = StringMhod(3, Utf16(":..:secret.ithmb"));
  QVERIFY(WriteDeviceTree(_device->root, Mhfd({Mhsd(1, Mhli({Mhii(1, {Mhod(2, Mhni(3008, 0, 10, path))})})),
                                               Mhsd(2, Mhla({Mhba(1, {}, {Mhia(1)})}))})));
  QFile secret(_device->root + QStringLiteral("/secret.ithmb"));
  QVERIFY(secret.open(QIODevice::WriteOnly));
  secret.write("0123456789");
  secret.close();
  const auto device = _device->Load();
  const auto format = device->Photos()->Albums()[0]->Images()[0]->LargestFormat();
  // The read throws IOException instead of returning the file lying outside the photo folder.
  QVERIFY_THROWS_EXCEPTION(IOException, format->Data());
}

namespace {
// What a read of `stream` gives: every image with its renditions, every album with its items.
QStringList TreeRead(BinaryStream& stream) {
  // Reads a root from the given stream and lists each image as its id followed by "format@offset
  // path" for every rendition, then each album as its title followed by its item ids.
  ArtworkDBRoot root;
  root.Read(nullptr, stream);
  QStringList tree;
  const auto images = std::dynamic_pointer_cast<ImageListContainer>(
      root.GetChildSection(Type::ImageListSection)->GetListContainer());
  for (const auto& image : images->ImageList()->Images()) {
    QString line = QString::number(image->Id());
    for (const auto& format : image->AllFormats())
      line += QStringLiteral(" %1@%2 %3")
                  .arg(format->FormatId())
                  .arg(format->FileOffset())
                  .arg(format->FilePath());
    tree << line;
  }
  const auto albums = std::dynamic_pointer_cast<ImageAlbumListContainer>(
      root.GetChildSection(Type::AlbumListSection)->GetListContainer());
  for (const auto& album : albums->ImageAlbumList()->Albums()) {
    QString line = album->Title();
    for (const auto& item : album->Items())
      line += QStringLiteral(" %1").arg(item->ImageId);
    tree << line;
  }
  return tree;
}
} // namespace

// The read gives back the memory of the bytes it has read past, and reads
// none of them again: here they are overwritten as they are given back, and
// the tree is the one read from the file whole.
void PhotoDbDatabaseTest::bytesReadPastAreNotReadAgain() {
  const QByteArray bytes = LargeDatabase(3000, 3, NanoRenditions());
  // A separate buffer, so the callback can overwrite bytes that the stream still points at.
  std::vector<char> memory(bytes.begin(), bytes.end());
  std::int64_t givenBack = 0;
  // fromRawData wraps the buffer without copying it, so any byte the stream read again after
  // giving it back would show as 0x55.
  DatabaseStream stream(QByteArray::fromRawData(memory.data(), bytes.size()), nullptr,
                        [&](std::int64_t offset) {
                          // Fills everything from the last mark up to the newly given-back offset;
                          // offsets only grow, so each byte is filled once.
                          std::fill(memory.begin() + givenBack, memory.begin() + offset, '\x55');
                          givenBack = offset;
                        });
  const QStringList read = TreeRead(stream);
  // More than half of the file must have been given back by the end of the read.
  QVERIFY2(givenBack > bytes.size() / 2, qPrintable(QString::number(givenBack)));
  QVERIFY2(!stream.Damage.Any(), qPrintable(stream.Damage.First()));
  DatabaseStream whole(bytes);
  QCOMPARE(read, TreeRead(whole));
  // 3000 image lines plus 4 album lines.
  QCOMPARE(read.size(), 3000 + 4);
}

void PhotoDbDatabaseTest::hostileCounts_data() {
  QTest::addColumn<QByteArray>("bytes");
  // Root child count 0x7FFFFFFF, with the file padded to 200 bytes of 0x01.
  QByteArray huge = Mhfd({}, 0x7FFFFFFF);
  huge.append(QByteArray(200 - huge.size(), '\x01'));
  QTest::newRow("root count 0x7FFFFFFF in 200 bytes") << huge;
  // An album record written by hand, carrying 0x7FFFFFFF in its first field and a string object
  // whose total is 0.
  QTest::newRow("string total 0 under huge count") << Mhfd({Mhsd(
      2, Mhla({Record("mhba", 24, Bytes().I32(0x7FFFFFFF).I32(0).I32(1), StringMhod(1, {}, 2, 0, 24, 0))}))});
  // Image and data-object counts of 0x7FFFFFFF in an image list holding one image.
  QTest::newRow("huge image and data-object counts")
      << Mhfd({Mhsd(1, Mhli({Mhii(1, {Mhod(7, {})}, 152, 0x7FFFFFFF)}, 0x7FFFFFFF))});
  // A root whose header length is 0x7FFFFFF0, followed by an image section.
  QTest::newRow("huge header size")
      << Bytes().Raw("mhfd").I32(0x7FFFFFF0).I32(0).I32(0).I32(0).I32(5).Raw(ImageSection(1)).Data();
  // A type-9 section followed by the 32-bit value 0x7FFFFFFF in place of more data.
  QTest::newRow("unknown section larger than file")
      << Mhfd({Mhsd(9, QByteArray(4, 'x')) + Bytes().I32(0x7FFFFFFF)});
}

// Loading must return a device object and make no local copy, however absurd the counts are.
void PhotoDbDatabaseTest::hostileCounts() {
  QFETCH(QByteArray, bytes);
  QVERIFY(WriteDeviceTree(_device->root, bytes));
  QElapsedTimer timer;
  timer.start();
  const auto device = _device->Load();
  QVERIFY(device);
  QVERIFY(_device->DevicesFolder().isEmpty());
  const auto root = device->PhotoDatabase()->DatabaseRoot;
  // Each section takes at least 8 bytes, so a 200-byte file can give at most 25. Counts beyond
  // what the bytes hold must not create entries.
  QVERIFY(root->ChildSections().size() <= std::size_t(bytes.size() / 8));
}

void PhotoDbDatabaseTest::truncatedAtEveryByte() {
  const QByteArray full = TypicalDatabase();
  // Every prefix from empty to whole must read without ending the program, and never gives more
  // sections than the three of the full database.
  for (int length = 0; length <= full.size(); ++length) {
    const auto root = ReadRoot(full.left(length));
    QVERIFY(root->ChildSections().size() <= 3);
  }
  // And through the device for a few cuts, which must leave "Devices" empty.
  for (int length : {0, 7, 131, 132, 228, int(full.size()) - 1}) {
    QVERIFY(WriteDeviceTree(_device->root, full.left(length)));
    QVERIFY(_device->Load());
    QVERIFY(_device->DevicesFolder().isEmpty());
  }
}

// Builds a main without a GUI; the .moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_GUILESS_MAIN(PhotoDbDatabaseTest)
#include "PhotoDbDatabaseTest.moc"
