// The phone's file system: its paths, its forwarding to the phone, and a
// device object built from a phone that must equal the one built from the same
// photo database on a mounted volume (trees written by libgpod).

#include "PhoneEnv.h"
#include "ProcessThreads.h"

#include <BaseDatabaseElement.h>
#include <Exceptions.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <PhotoDbFixture.h>
#include <Picture.h>
#include <QDirIterator>
#include <QtTest>
#include <StandardFileSystem.h>
#include <Thread.h>
#include <Volumes.h>
#include <WindowThread.h>
#include <algorithm>
#include <iPhoneDeviceInfo.h>
#include <iPhoneFileSystem.h>
#include <iPod.h>
#include <iPodImage.h>
#include <iPodImageFormat.h>

namespace {

// Holds what a device shows of its photos in a form that two devices can be compared by: the album
// titles, the image ids of each album, and the decoded pictures.
struct Snapshot {
  QStringList titles;
  QList<QList<uint>> albumImages;
  QList<QImage> pictures; // the largest format of every image of every album, in order
};

// Walks the albums and their images in the order the device gives them. If the device has no photo
// database, the snapshot comes back empty, which the callers' isEmpty checks catch.
Snapshot Take(const std::shared_ptr<iPod>& device) {
  Snapshot s;
  const auto albums = device->Photos();
  if (!albums) return s;
  for (const auto& album : albums->Albums()) {
    s.titles << album->Title();
    QList<uint> ids;
    for (const auto& image : album->Images()) {
      ids << image->Id();
      const auto picture = image->LargestFormat()->PictureFromFile();
      // A picture that cannot be read is stored as a null QImage rather than skipped. This keeps
      // index i in both snapshots on the same image, and the isNull check later fails on it.
      s.pictures << (picture ? picture->Image() : QImage());
    }
    s.albumImages << ids;
  }
  return s;
}

// Copies every non-hidden file under from into to and keeps its relative path. For example, from
// "/t/Photos" and file "/t/Photos/Thumbs/F1_1.ithmb" give to + "/Thumbs/F1_1.ithmb".
void CopyTree(const QString& from, const QString& to) {
  QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString file = it.next();
    const QString target = to + file.mid(from.size());
    // QFile::copy does not create folders, so the target's parent folders are made first.
    QDir().mkpath(QFileInfo(target).path());
    QFile::copy(file, target);
  }
}

// Lists the paths of the files under folder, hidden files included, relative to folder and sorted.
// Two listings of one tree then compare equal whatever order the iterator used.
QStringList FilesUnder(const QString& folder) {
  QStringList found;
  QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
  while (it.hasNext())
    found << it.next().mid(folder.size());
  found.sort();
  return found;
}

} // namespace

class TestFileSystem : public QObject {
  Q_OBJECT

  std::unique_ptr<PhoneEnv> _env;

  // Builds the file system with the folder layout that every case uses. phone may be null, which
  // the path cases and noPhoneRaises rely on. Per the rows below, the third argument gives the
  // iTunes folder and the last gives the photo folder.
  std::shared_ptr<iPhoneFileSystem> Layout(std::shared_ptr<iPhone> phone) {
    return std::make_shared<iPhoneFileSystem>(std::move(phone), "iPhone", "iTunes_Control/iTunes/",
                                              "iTunes_Control/", "iTunes_Control/Artwork/", "Photos/");
  }

private slots:
  void init() {
    _env = std::make_unique<PhoneEnv>();
    // The report is reset so that HeaderCheckFailedThisRun later reflects only the reads made by
    // this case.
    BaseDatabaseElement::ResetHeaderCheckReport();
  }
  void cleanup() { _env.reset(); }

  // The rows are computed here with a null phone, so building any of these paths never needs a
  // phone.
  void devicePaths_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    auto fs = Layout(nullptr);
    QTest::newRow("root") << fs->DriveLetter << "/";
    QTest::newRow("photo folder") << fs->PhotoFolderPath() << "/Photos/";
    QTest::newRow("photo database") << fs->PhotoDBPath() << "/Photos/Photo Database";
    // The root "/" is joined to the folder with another slash, giving the doubled root.
    // tst_transfers checks that the phone accepts such a path.
    QTest::newRow("iTunes folder") << fs->iTunesFolderPath() << "//iTunes_Control/iTunes/";
    QTest::newRow("converted") << fs->iPodPathToFileSystemPath("a:b", false) << "a/b";
    // "a:b" becomes "a/b", and with the root the drive letter "/" plus a separator go in front,
    // giving "//a/b".
    QTest::newRow("converted with root") << fs->iPodPathToFileSystemPath("a:b", true) << "//a/b";
    QTest::newRow("leading colon") << fs->iPodPathToFileSystemPath(":Thumbs:F1_1.ithmb", false)
                                   << "/Thumbs/F1_1.ithmb";
    // ":x" first becomes "/x", then the root adds "//", so three slashes result.
    QTest::newRow("leading colon with root") << fs->iPodPathToFileSystemPath(":x", true) << "///x";
    QTest::newRow("thumbnail") << fs->CombinePath(fs->PhotoFolderPath(),
                                                  fs->iPodPathToFileSystemPath(":Thumbs:F1_1.ithmb", false))
                               << "/Photos/Thumbs/F1_1.ithmb";
    QTest::newRow("root and folder") << fs->CombinePath("/", "Photos/") << "/Photos/";
    // CombinePath keeps one slash when both sides bring one, and inserts one when neither does
    // (next row).
    QTest::newRow("one slash dropped") << fs->CombinePath("/", "/x") << "/x";
    QTest::newRow("one slash inserted") << fs->CombinePath("a", "b") << "a/b";
    // A default-constructed file system has no photo folder, so the database sits directly under
    // the root.
    QTest::newRow("bare constructor") << iPhoneFileSystem().PhotoDBPath() << "/Photo Database";
  }

  void devicePaths() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(path, expected);
  }

  // The simulated phone carries three values and a 77-byte photo database.
  void forwardsToThePhone() {
    auto phone =
        _env->Connected(_env->Phone("fwd", {"DeviceName=Den", "ProductVersion=4.3.1", "SerialNumber=SN7"},
                                    {{"Photos/Photo Database", QByteArray(77, 'x')}}));
    auto fs = Layout(phone);
    QVERIFY(fs->FileExists("/Photos/Photo Database"));
    QCOMPARE(fs->GetFileLength("/Photos/Photo Database"), std::uint64_t(77));
    QVERIFY(!fs->FileExists("/Photos/none"));
    // A missing file gives false from FileExists, but GetFileLength raises rather than returning
    // 0.
    QVERIFY_THROWS_EXCEPTION(NilObjectException, fs->GetFileLength("/Photos/none"));
    QCOMPARE(fs->ReadFileFromDevice("/Photos/Photo Database"), QByteArray(77, 'x'));
    QCOMPARE(fs->DeviceName(), QString("Den"));

    const auto first = fs->QueryDeviceInfo(nullptr);
    const auto second = fs->QueryDeviceInfo(nullptr);
    // Each query builds a new device info object.
    QVERIFY(first != second);
    QCOMPARE(first->Version(), QString("4.3.1"));
    QCOMPARE(first->SerialNumber(), QString("SN7"));
    QVERIFY(first->SupportedPhotoFormats().empty());
    QVERIFY(first->SupportedArtworkFormats().empty());

    // The local-parse flag is set before cloning so that the clone can be checked for carrying it
    // over.
    fs->ParseDBFilesLocally(true);
    const auto clone = fs->Clone();
    QCOMPARE(clone->Phone(), phone);
    QCOMPARE(clone->DriveLetter, QString("/"));
    QCOMPARE(clone->PhotoDBPath(), fs->PhotoDBPath());
    QCOMPARE(clone->iTunesFolderPath(), fs->iTunesFolderPath());
    QVERIFY(clone->ParseDbFilesLocally());
    // A clone keeps the phone, root, paths and flag, but not the back-reference to a device object
    // or the progress callback.
    QVERIFY(clone->iPod.expired());
    QVERIFY(!clone->FileCopyProgress);

    QList<QPair<quint64, quint64>> seen;
    fs->FileCopyProgress = [&](std::uint64_t copied, std::uint64_t total) {
      seen << qMakePair(copied, total);
    };
    QFile local(_env->home.path() + "/up.bin");
    QVERIFY(local.open(QIODevice::WriteOnly));
    local.write("12345");
    local.close();
    fs->CopyFileToDevice(FolderItem(local.fileName()), "/up.bin");
    // Five bytes fit in one chunk, so the upload reports once, with copied equal to total.
    QCOMPARE(seen, (QList<QPair<quint64, quint64>>{{5, 5}}));
    // The phone goes on reporting through the file system.
    fs->CopyFileFromDevice("/up.bin", FolderItem(_env->home.path() + "/down.bin"));
    // The download adds one more report, so the callback set on the file system is used in both
    // directions.
    QCOMPARE(seen.size(), 2);
  }

  // Several pages asking a phone that holds a call: only the first call
  // reaches the phone, the others wait behind it on the phone's one thread,
  // and each page is told after WaitNotice::kAfterMs that the device does not
  // answer, while the event loop goes on. Once the phone answers each page has
  // its answer; unplugged, each has its failure.
  void callsToAHeldPhoneWaitBehindTheHeldOne_data() {
    QTest::addColumn<bool>("answers"); // else it is unplugged
    QTest::newRow("then it answers") << true;
    QTest::newRow("then it is unplugged") << false;
  }
  void callsToAHeldPhoneWaitBehindTheHeldOne() {
    QFETCH(bool, answers);
    // The phone is built from the raw handle instead of through Connected, so that the test keeps
    // the handle for Hold, Release and Detach.
    const std::int32_t device = PhoneEnv::Attach(
        _env->Phone("held", {"DeviceName=Held"}, {{"Photos/Photo Database", QByteArray(77, 'x')}}));
    const auto phone = std::make_shared<iPhone>(device, iPhone::MediaAccess);
    QVERIFY(phone->IsConnected());
    const auto fs = Layout(phone);
    // From here on, calls under /Photos to this device are held unanswered.
    PhoneEnv::Hold(device, "/Photos");
    constexpr int kPages = 6;
    // The fibers' own time keeper runs before the threads are counted.
    Thread first([] {});
    first.Run();
    QVERIFY(QTest::qWaitFor([&] { return !first.IsRunning(); }, 30000));
    // This is the baseline for the check that the six pages add at most one thread.
    const int before = ProcessThreads();
    // Each page writes only its own slot, and outcome is read only after every page has stopped
    // running.
    QList<bool> told(kPages, false);
    QStringList outcome(kPages);
    std::vector<std::unique_ptr<Thread>> pages;
    for (int page = 0; page < kPages; ++page) {
      pages.push_back(std::make_unique<Thread>([&, page] {
        // The notice lives for the whole page body. Its callback gets a bit set, and only the
        // Device bit counts here.
        const platform::WaitNotice notice([&told, page](unsigned waiting) {
          if (waiting & platform::WaitNotice::Device) told[page] = true;
        });
        try {
          // The length is stored as text so the outcome list can be compared with "77" or
          // "failed".
          outcome[page] = QString::number(fs->GetFileLength("/Photos/Photo Database"));
        } catch (const RuntimeException&) {
          outcome[page] = "failed";
        }
      }));
      pages.back()->Run();
    }
    QVERIFY2(QTest::qWaitFor([&] { return !told.contains(false); }, 30000),
             "a page was never told that the phone does not answer");
    // Only one of the six calls reached the phone. The other five are queued behind it and not yet
    // sent.
    QCOMPARE(PhoneEnv::HeldCalls(device), 1);
    // On failure the message shows how many threads were added.
    QVERIFY2(ProcessThreads() <= before + 1, qPrintable(QString::number(ProcessThreads() - before)));
    if (answers)
      PhoneEnv::Release(device);
    else
      PhoneEnv::Detach(device);
    QVERIFY(QTest::qWaitFor(
        [&] {
          return std::none_of(pages.begin(), pages.end(), [](const auto& p) { return p->IsRunning(); });
        },
        30000));
    // Every page gets the same result: six times "77" once released, or six times "failed" once
    // unplugged.
    QCOMPARE(outcome, QStringList(QList<QString>(kPages, answers ? "77" : "failed")));
    // In the unplugged row the phone is already detached. Only the answering row still has to let
    // it go.
    if (answers) PhoneEnv::Detach(device);
  }

  // Every call that has to reach the phone raises NilObjectException when there is none, unlike
  // the path functions, which work without one.
  void noPhoneRaises() {
    auto fs = Layout(nullptr);
    QVERIFY_THROWS_EXCEPTION(NilObjectException, fs->FileExists("/x"));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, fs->GetFileLength("/x"));
    QVERIFY_THROWS_EXCEPTION(NilObjectException,
                             fs->CopyFileFromDevice("/x", FolderItem(_env->home.path() + "/x")));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, fs->ReadFileFromDevice("/x"));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, fs->DeviceName());
    QVERIFY_THROWS_EXCEPTION(NilObjectException, fs->QueryDeviceInfo(nullptr));
  }

  void phoneAndVolumeGiveTheSamePhotos_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    QTest::newRow("xB754") << "xB754"
                           << "SN-B754";
    // This serial would climb out of any folder it were used in. The home listing below checks
    // that nothing appeared outside data.
    QTest::newRow("xC031, serial that is no file name") << "xC031"
                                                        << "../../escape";
  }

  void phoneAndVolumeGiveTheSamePhotos() {
    QFETCH(QString, model);
    QFETCH(QString, serial);
    // SNAPWICK_GPOD_TREES comes from the build and holds one tree per model.
    const QString tree = QStringLiteral(SNAPWICK_GPOD_TREES "/") + model;
    // The tree is registered as a mounted volume only while the reference snapshot is taken.
    Volumes::Register(tree);
    const Snapshot mounted = Take(iPod::CreateiPod(FolderItem(tree)));
    Volumes::Unregister(tree);
    // These checks keep the comparison below from passing with two empty snapshots.
    QVERIFY(!mounted.titles.isEmpty());
    QVERIFY(!mounted.pictures.isEmpty());

    const QString folder =
        _env->Phone("gpod", {"DeviceName=Pocket", "ProductVersion=4.2.1", "SerialNumber=" + serial.toUtf8()});
    // Only the Photos subtree goes onto the phone, under the phone's root folder.
    CopyTree(tree + "/Photos", _env->Root("gpod") + "/Photos");
    // The phone's files are listed before connecting, for the check that reading writes nothing.
    const QStringList deviceFilesBefore = FilesUnder(_env->Root("gpod"));
    auto phone = _env->Connected(folder);
    const auto device = phone->ConvertToiPod();
    QVERIFY(std::dynamic_pointer_cast<iPhoneFileSystem>(device->FileSystem()));
    // A device made from a phone has local parsing of its database files switched on.
    QVERIFY(device->FileSystem()->ParseDbFilesLocally());
    QCOMPARE(device->DeviceInfo()->Version(), QString("4.2.1"));
    QCOMPARE(device->SerialNumber(), serial);
    QCOMPARE(device->Name(), QString("Pocket"));
    const Snapshot viaPhone = Take(device);
    QCOMPARE(viaPhone.titles, mounted.titles);
    QCOMPARE(viaPhone.albumImages, mounted.albumImages);
    QCOMPARE(viaPhone.pictures.size(), mounted.pictures.size());
    for (qsizetype i = 0; i < mounted.pictures.size(); ++i) {
      QVERIFY(!viaPhone.pictures[i].isNull());
      // QImage equality compares the pixels, so both ways must decode to the same image.
      QCOMPARE(viaPhone.pictures[i], mounted.pictures[i]);
    }
    QVERIFY(!BaseDatabaseElement::HeaderCheckFailedThisRun());
    // Reading wrote nothing to the phone, and every local copy stayed in the data folder.
    QCOMPARE(FilesUnder(_env->Root("gpod")), deviceFilesBefore);
    // Only these four entries may exist in home, so no local copy, even one named after the
    // serial, landed outside data.
    QCOMPARE(QDir(_env->home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name),
             (QStringList{"Desktop", "Snapwick.ini", "data", "phones"}));
    QVERIFY(QDir(_env->home.path() + "/data/Devices").isEmpty());
    // Every call makes a new device object.
    QVERIFY(phone->ConvertToiPod() != device);
  }

  // A thumbnail path stored in the database never reaches outside the photo
  // folder, whatever it holds between its ":".
  void storedPathStaysInThePhotoFolder_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("read");
    QTest::newRow("plain names") << ":Thumbs:T.ithmb" << true;
    // With the photo folder as base, this would reach root/secret.ithmb.
    QTest::newRow("dot-dot part") << ":..:secret.ithmb" << false;
    // A "." part is refused too, even though it would stay inside.
    QTest::newRow("dot part") << ":Thumbs:.:T.ithmb" << false;
    // This would resolve to root/x/secret.ithmb, the file made below.
    QTest::newRow("slash and dot-dot inside a part") << ":Thumbs/../../x:secret.ithmb" << false;
    QTest::newRow("slash inside the last part") << ":Thumbs:../../secret.ithmb" << false;
    // Any part that holds a slash is refused, even one that stays inside the photo folder. Only
    // plain names are read.
    QTest::newRow("slash inside a part, staying inside") << ":Thumbs/T.ithmb" << false;
  }
  void storedPathStaysInThePhotoFolder() {
    using namespace PhotoDbFixture;
    QFETCH(QString, stored);
    QFETCH(bool, read);
    const QString folder = _env->Phone("p", {"SerialNumber=SN1"});
    // The stored path goes into a database with one image, which has one format and sits in one
    // album. The thumbnail file holds 10 't' bytes.
    const QByteArray path = StringMhod(3, Utf16(stored));
    QVERIFY(WriteDeviceTree(_env->Root("p"),
                            Mhfd({Mhsd(1, Mhli({Mhii(1, {Mhod(2, Mhni(3008, 0, 10, path))})})),
                                  Mhsd(2, Mhla({Mhba(1, {}, {Mhia(1)})}))}),
                            {{"Thumbs/T.ithmb", QByteArray(10, 't')}}));
    // The 's' files sit exactly where the escaping rows would lead. Reading one would return 's'
    // bytes instead of throwing.
    QFile secret(_env->Root("p") + "/x/secret.ithmb");
    QVERIFY(QDir().mkpath(_env->Root("p") + "/x"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write(QByteArray(10, 's'));
    secret.close();
    QVERIFY(QFile::copy(secret.fileName(), _env->Root("p") + "/secret.ithmb"));
    const auto device = _env->Connected(folder)->ConvertToiPod();
    // This is the only format of the only image of the only album.
    const auto format = device->Photos()->Albums()[0]->Images()[0]->LargestFormat();
    if (read)
      QCOMPARE(format->Data(), QByteArray(10, 't'));
    else
      QVERIFY_THROWS_EXCEPTION(IOException, format->Data());
  }

  // Without a database the device has no photo list, and creating the device writes nothing onto
  // the phone.
  void phoneWithoutPhotoDatabase() {
    auto phone = _env->Connected(_env->Phone("empty", {"SerialNumber=SN0"}));
    const auto device = phone->ConvertToiPod();
    QVERIFY(!device->Photos());
    QVERIFY(FilesUnder(_env->Root("empty")).isEmpty());
  }
};

QTEST_GUILESS_MAIN(TestFileSystem)
#include "tst_filesystem.moc"
