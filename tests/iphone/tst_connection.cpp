// The connection sequence, path normalisation, file facts, streams and the
// directory operations of iPhone against simulated phones.

#include "PhoneEnv.h"

#include <ConnectEventArgs.h>
#include <Exceptions.h>
#include <PathHelper.h>
#include <QFile>
#include <QtTest>
#include <iPhoneFile.h>
#include <sys/stat.h>

// Each test gets a fresh PhoneEnv, so phones, settings and recorded pauses never carry over.
class TestConnection : public QObject {
  Q_OBJECT

  std::unique_ptr<PhoneEnv> _env;

  // Gives every entry under the phone's root as a sorted path starting with "/". QDir::System is
  // included so that links and fifos are listed too.
  QStringList DeviceFiles(const QString& name) const {
    QStringList found;
    QDirIterator it(_env->Root(name), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
      found << it.next().mid(_env->Root(name).size());
    found.sort();
    return found;
  }

private slots:
  // A new environment per test means a new home folder, settings file and application object.
  void init() { _env = std::make_unique<PhoneEnv>(); }
  void cleanup() { _env.reset(); }

  void connectionSequence_data() {
    // Entries starting with "!" override one simulated answer. Access 0 and 1 are cast to
    // FileSystemAccess.
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<int>("access");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<bool>("valuesRead");
    const QList<QByteArray> none;
    QTest::newRow("all answers good") << none << 0 << true << true;
    QTest::newRow("connect refused") << QList<QByteArray>{"!Connect=7"} << 0 << false << false;
    QTest::newRow("not paired") << QList<QByteArray>{"!Paired=0"} << 0 << false << false;
    QTest::newRow("pairing refused") << QList<QByteArray>{"!ValidatePairing=3"} << 0 << false << false;
    QTest::newRow("session refused") << QList<QByteArray>{"!StartSession=fail"} << 0 << false << false;
    QTest::newRow("session refused with 1") << QList<QByteArray>{"!StartSession=1"} << 0 << false << false;
    // Only 1 means refused: any other answer goes on to read the values.
    QTest::newRow("session answers 2") << QList<QByteArray>{"!StartSession=2"} << 0 << true << true;
    QTest::newRow("session answers -1") << QList<QByteArray>{"!StartSession=-1"} << 0 << true << true;
    // A failed step undoes nothing: what was read before it stays.
    QTest::newRow("file service refused")
        << QList<QByteArray>{"!Service.com.apple.afc=5"} << 0 << false << true;
    QTest::newRow("file service connection refused")
        << QList<QByteArray>{"!ConnectionOpen=4"} << 0 << false << true;
    // Access 0 never tries afc2, so refusing afc fails even though afc2 would accept.
    QTest::newRow("access 0 never asks for afc2")
        << QList<QByteArray>{"!Service.com.apple.afc=5", "!Service.com.apple.afc2=0"} << 0 << false << true;
    QTest::newRow("access 1 takes afc2")
        << QList<QByteArray>{"!Service.com.apple.afc=5", "!Service.com.apple.afc2=0"} << 1 << true << true;
    // With access 1 a refused afc2 falls back to afc; refusing StartService blocks both.
    QTest::newRow("access 1 falls back to afc")
        << QList<QByteArray>{"!Service.com.apple.afc2=5"} << 1 << true << true;
    QTest::newRow("access 1, both refused") << QList<QByteArray>{"!StartService=5"} << 1 << false << true;
  }

  void connectionSequence() {
    QFETCH(QList<QByteArray>, script);
    QFETCH(int, access);
    QFETCH(bool, connected);
    QFETCH(bool, valuesRead);
    QList<QByteArray> values{"FirmwareVersion=fw-9", "ProductVersion=4.2.1", "SerialNumber=SN-42",
                             "DeviceName=Kitchen phone", "!Identifier=udid-42"};
    // The script is appended after the normal values, so its overrides come last.
    values += script;
    auto phone = _env->Connected(_env->Phone("p", values), iPhone::FileSystemAccess(access));
    QCOMPARE(phone->IsConnected(), connected);
    QCOMPARE(phone->AFCHandle() != 0, connected);
    QVERIFY(!phone->IsConnecting()); // the constructor clears it whatever the outcome
    // Refusals up to the session come before any value is read, so the values stay empty. Refusals
    // of the file service come after, so the values are kept.
    QCOMPARE(phone->ProductVersion(), valuesRead ? QString("4.2.1") : QString());
    QCOMPARE(phone->SerialNumber(), valuesRead ? QString("SN-42") : QString());
    QCOMPARE(phone->FirmwareVersion(), valuesRead ? QString("fw-9") : QString());
    QCOMPARE(phone->DeviceName(), valuesRead ? QString("Kitchen phone") : QString());
    QCOMPARE(phone->DeviceId(), valuesRead ? QString("udid-42") : QString());
    // A pause after each of the first three values.
    QCOMPARE(_env->app->Sleeps, (valuesRead ? QList<int>{100, 100, 100} : QList<int>{}));
    // The second attempt tells the same.
    QCOMPARE(phone->ConnectToDevice(), connected);
    // A failed second attempt leaves IsConnecting set, unlike the constructor.
    QCOMPARE(phone->IsConnecting(), !connected);
  }

  void missingDeviceNameStillConnects() {
    // A phone without DeviceName still connects; the name is simply empty.
    auto phone = _env->Connected(_env->Phone("nameless", {"ProductVersion=3.1.3"}));
    QVERIFY(phone->IsConnected());
    QCOMPARE(phone->DeviceName(), QString());
    QCOMPARE(phone->ProductVersion(), QString("3.1.3"));
  }

  // Points the library setting at a missing file. Availability follows the setting as soon as it
  // changes back.
  void missingLibraryNeverConnects() {
    Settings::SetValue(MobileDevice::kLibrarySetting, _env->home.path() + "/no/library.so");
    iPhone phone(1, iPhone::MediaAccess);
    QVERIFY(!phone.IsConnected());
    QVERIFY(!iPhone::IsMobileDeviceDllAvailable());
    Settings::SetValue(MobileDevice::kLibrarySetting, QString(SIM_LIBRARY));
    QVERIFY(iPhone::IsMobileDeviceDllAvailable());
  }

  // Connecting again must give a new handle, and the old handle must no longer answer file calls.
  void secondConnectionClosesTheFirst() {
    auto phone = _env->Connected(_env->Phone("twice", {}, {{"a.txt", "abc"}}));
    const std::int32_t first = phone->AFCHandle();
    QVERIFY(phone->ConnectToDevice());
    const std::int32_t second = phone->AFCHandle();
    QVERIFY(second != first);
    std::int32_t info = 0;
    QVERIFY(MobileDevice::AFCFileInfoOpen(first, "/a.txt", info) != 0);
    QVERIFY(phone->ItemExists("/a.txt"));
    phone->CloseConnection();
    // Closing zeroes the handle, and a second close finds nothing to close.
    QCOMPARE(phone->AFCHandle(), 0);
    QVERIFY(!phone->IsConnected());
    QVERIFY(MobileDevice::AFCFileInfoOpen(second, "/a.txt", info) != 0);
    phone->CloseConnection(); // nothing left to close
    QCOMPARE(phone->AFCHandle(), 0);
  }

  // Traced rules: an empty path is "/" whatever the base, and an absolute path drops the base. "."
  // and empty parts vanish, ".." climbs but never above "/", and a trailing slash is dropped, e.g.
  // "/a/b" + "../c" gives "/a/c".
  void fullPath_data() {
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("root, empty") << "/"
                                 << ""
                                 << "/";
    QTest::newRow("empty path is the root") << "/a"
                                            << ""
                                            << "/";
    QTest::newRow("empty base") << ""
                                << "p"
                                << "/p";
    QTest::newRow("trailing slash dropped") << "/"
                                            << "iTunes_Control/iTunes/"
                                            << "/iTunes_Control/iTunes";
    QTest::newRow("dot and empty parts") << "/Photos"
                                         << "x/./y//z"
                                         << "/Photos/x/y/z";
    QTest::newRow("absolute path alone") << "/a"
                                         << "/b"
                                         << "/b";
    QTest::newRow("parent") << "/a/b"
                            << "../c"
                            << "/a/c";
    QTest::newRow("never above the root") << "/"
                                          << "../../x"
                                          << "/x";
    QTest::newRow("doubled root") << "/"
                                  << "//Photos/Thumbs/F1_1.ithmb"
                                  << "/Photos/Thumbs/F1_1.ithmb";
  }

  void fullPath() {
    QFETCH(QString, base);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    // Device 0 is never connected; FullPath needs no connection.
    iPhone phone(0, iPhone::MediaAccess);
    QCOMPARE(phone.FullPath(base, path), expected);
  }

  void fileName_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");
    QTest::newRow("database") << "/Photos/Photo Database"
                              << "Photo Database";
    QTest::newRow("no slash") << "name"
                              << "name";
    // Everything after the last slash, so a trailing slash gives an empty name.
    QTest::newRow("trailing slash") << "/Photos/"
                                    << "";
    QTest::newRow("empty") << ""
                           << "";
  }

  void fileName() {
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QCOMPARE(PathHelper::GetFileName(path), expected);
  }

  // Types expected: 1 file, 2 directory, 5 fifo, 6 a link to a file. A link to a directory reports
  // 2, and a size of −1 means the size is not checked.
  void fileInfo_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<int>("type");
    QTest::addColumn<qint64>("size");
    QTest::newRow("file") << "/Photos/Photo Database" << true << 1 << qint64(1234);
    QTest::newRow("directory") << "/Photos" << true << 2 << qint64(-1);
    QTest::newRow("link to a directory") << "/LinkedPhotos" << true << 2 << qint64(-1);
    QTest::newRow("link to a file") << "/LinkedDatabase" << true << 6 << qint64(-1);
    QTest::newRow("fifo") << "/pipe" << true << 5 << qint64(0);
    QTest::newRow("missing") << "/Photos/none" << false << 0 << qint64(0);
  }

  void fileInfo() {
    QFETCH(QString, path);
    QFETCH(bool, exists);
    QFETCH(int, type);
    QFETCH(qint64, size);
    auto phone =
        _env->Connected(_env->Phone("facts", {}, {{"Photos/Photo Database", QByteArray(1234, 'd')}}));
    const QString root = _env->Root("facts");
    // Links and the fifo are made in the phone's root after the phone folder exists, and the
    // connected phone must see them.
    QVERIFY(QFile::link(root + "/Photos", root + "/LinkedPhotos"));
    QVERIFY(QFile::link(root + "/Photos/Photo Database", root + "/LinkedDatabase"));
    QCOMPARE(::mkfifo(QFile::encodeName(root + "/pipe").constData(), 0600), 0);
    const auto info = phone->GetFileInfo(path);
    QCOMPARE(info.has_value(), exists);
    QCOMPARE(phone->ItemExists(path), exists);
    QCOMPARE(phone->Exists(path), exists);
    // For a missing item, IsDirectory throws NilObjectException instead of returning false.
    if (!exists) {
      QVERIFY_THROWS_EXCEPTION(NilObjectException, phone->IsDirectory(path));
      return;
    }
    QCOMPARE(info->Type, type);
    if (size >= 0) QCOMPARE(info->Size, size);
    // Path is the path as asked, and Name is its last part.
    QCOMPARE(info->Path, path);
    QCOMPARE(info->Name, PathHelper::GetFileName(path));
    QCOMPARE(phone->IsDirectory(path), type == 2);
  }

  void streamOperations() {
    auto phone = _env->Connected(_env->Phone("stream", {}, {{"f.bin", "0123456789"}}));
    {
      iPhoneFile file(phone, "f.bin", iPhoneFile::ReadOnly);
      QVERIFY(file.FileHandle() != 0);
      QVERIFY(file.CanRead());
      QVERIFY(!file.CanWrite());
      QCOMPARE(file.Length(), qint64(10));
      QCOMPARE(file.Seek(4, iPhoneFile::Current), qint64(4)); // the offset as given
      QCOMPARE(file.Position(), qint64(4));
      // Moving to 2 and reading 4 bytes gives "2345".
      file.Position(2);
      QByteArray buffer(4, '\0');
      QCOMPARE(file.Read(buffer, 0, 4), 4);
      QCOMPARE(buffer, QByteArray("2345"));
      // Offset 2 plus 4 bytes exceeds the 4-byte buffer.
      QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, file.Read(buffer, 2, 4));
      // Dispose(false) keeps the handle; Close zeroes it, a second Close is harmless, and reading
      // with no file gives 0.
      file.Dispose(false); // leaves it open
      QVERIFY(file.FileHandle() != 0);
      file.Close();
      QCOMPARE(file.FileHandle(), std::int64_t(0));
      file.Close();
      QCOMPARE(file.Read(buffer, 0, 4), 0); // a read on no file gives nothing
    }
    iPhoneFile writer(phone, "/new.bin", iPhoneFile::WriteCreate);
    QVERIFY(!writer.CanRead());
    QVERIFY(writer.CanWrite());
    // "hel" followed by 2 bytes from offset 2 of "..lo.." writes "hello". "abc" from offset 2 has
    // only 1 byte, so asking for 2 throws.
    writer.Write("hel", 0, 3);
    writer.Write("..lo..", 2, 2);
    QVERIFY_THROWS_EXCEPTION(OutOfBoundsException, writer.Write("abc", 2, 2));
    // Dispose(true) closes the file, so its bytes are on disk before the check reads them.
    writer.Dispose(true);
    QFile written(_env->Root("stream") + "/new.bin");
    QVERIFY(written.open(QIODevice::ReadOnly));
    QCOMPARE(written.readAll(), QByteArray("hello"));
    // Opening a missing file gives handle 0, and Length on it throws.
    iPhoneFile missing(phone, "/none.bin", iPhoneFile::ReadOnly);
    QCOMPARE(missing.FileHandle(), std::int64_t(0));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, missing.Length());
  }

  void directoryOperations() {
    auto phone = _env->Connected(_env->Phone(
        "dirs", {}, {{"D/a.txt", "a"}, {"D/b.txt", "b"}, {"D/Sub/c.txt", "c"}, {"keep.txt", "k"}}));
    const auto all = phone->GetItemsInDirectory("D", iPhone::AllItems);
    QVERIFY(all.has_value());
    QStringList names;
    for (const auto& item : *all)
      names << item->Name;
    // Expected in byte order, where "S" precedes "a". A relative "D" still yields paths starting
    // "/D".
    QCOMPARE(names, (QStringList{"Sub", "a.txt", "b.txt"})); // never "." or ".."
    QCOMPARE(all->front()->Path, QString("/D/Sub"));
    QCOMPARE(phone->GetItemsInDirectory("/D", iPhone::FilesOnly)->size(), std::size_t(2));
    QCOMPARE(phone->GetItemsInDirectory("/D", iPhone::DirectoriesOnly)->size(), std::size_t(1));
    QVERIFY(!phone->GetItemsInDirectory("/none", iPhone::AllItems).has_value());

    // Creating a folder fails when its parent is missing, and renaming moves a file into another
    // folder.
    QVERIFY(phone->CreateDirectory("/E"));
    QVERIFY(!phone->CreateDirectory("/none/E"));
    QVERIFY(phone->Rename("keep.txt", "/E/kept.txt"));
    QVERIFY(!phone->Rename("/none.txt", "/E/x.txt"));
    phone->DeleteFile("/none.txt"); // nothing there: nothing happens
    // Deleting "D" removes its files and its sub-folder too.
    phone->DeleteItem("D");
    QCOMPARE(DeviceFiles("dirs"), (QStringList{"/E", "/E/kept.txt"}));
    phone->DeleteItem("/E/kept.txt");
    QCOMPARE(DeviceFiles("dirs"), (QStringList{"/E"}));
    // DeleteItem throws on a missing path, while DeleteFile does nothing.
    QVERIFY_THROWS_EXCEPTION(NilObjectException, phone->DeleteItem("/none"));

    phone->CloseConnection();
    // After closing, listing returns no value at all instead of an empty list.
    QVERIFY(!phone->GetItemsInDirectory("/", iPhone::AllItems).has_value());
  }

  void phoneTravelsAsEventData() {
    auto phone = std::make_shared<iPhone>(0, iPhone::MediaAccess);
    // The variant must round-trip to the same phone, and its text, starting "iPhone@", is the same
    // for one phone and different for another.
    const QVariant data = iPhone::ToVariant(phone);
    QCOMPARE(iPhone::FromVariant(data), phone);
    // Observers tell phones apart by the data's text.
    QCOMPARE(data.toString(), iPhone::ToVariant(phone).toString());
    QVERIFY2(data.toString().startsWith("iPhone@"),
             qPrintable(data.toString() + " " + data.metaType().name()));
    QVERIFY(data.toString() !=
            iPhone::ToVariant(std::make_shared<iPhone>(0, iPhone::MediaAccess)).toString());
    // A variant holding some other text gives a null phone.
    QCOMPARE(iPhone::FromVariant(QVariant(QString("IPOD:"))), std::shared_ptr<iPhone>());
    // Notification info {7, 2} maps to DeviceDisconnected, and handling it leaves the phone
    // disconnected.
    ConnectEventArgs args(AMDeviceNotificationCallbackInfo{7, 2});
    QCOMPARE(args.Message(), ManaStructs::DeviceDisconnected);
    phone->OnDisconnect(args);
    QVERIFY(!phone->IsConnected());
  }
};

// QTEST_GUILESS_MAIN needs only a QCoreApplication, since no windows are shown.
QTEST_GUILESS_MAIN(TestConnection)
#include "tst_connection.moc"
