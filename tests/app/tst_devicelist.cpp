// The device list box and the device selection page, driven offscreen: rows
// follow the volumes that come and go, Next loads the chosen device.

#include "AppPictures.h"
#include "DeviceFileSystem.h"
#include "DeviceRows.h"
#include "ImageAlbum.h"
#include "ImageAlbumList.h"
#include "MacVolumePlugAndPlay.h"
#include "PagesFixture.h"
#include "SwitchPoints.h"
#include "Thread.h"
#include "VolumeNotificationCenter.h"
#include "iDeviceSourceList.h"
#include "iPod.h"
#include "winBasic.h"
#include "winSelectIDevice.h"

#include <QLabel>
#include <optional>

using namespace PhotoDbFixture;

namespace {
constexpr int kDeadlineMs = 30000;
} // namespace

class DeviceListTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;
  QList<VolumeInfo> _table;
  bool _namedByTheTable = false; // the watcher reads the volume table itself, names and all

  void Mount(const QString& name, const QByteArray& database) {
    const QString root = _world->AddVolume(name, database);
    QVERIFY(!root.isEmpty());
    _table.append({name, root});
  }
  void MountPlain(const QString& name) {
    const QString root = _world->home.filePath("vols/") + name;
    QVERIFY(QDir().mkpath(root));
    Volumes::Register(root);
    _world->volumes << root;
    _table.append({name, root});
  }
  void Unmount(const QString& name) {
    for (const VolumeInfo& v : _table)
      if (v.Name == name) Volumes::Unregister(v.MountPoint);
    _table.removeIf([&](const VolumeInfo& v) { return v.Name == name; });
  }
  static void Rescan() { VolumeNotificationCenter::Workspace()->Rescan(); }
  // Tells the open page of the volumes mounted since it last looked, and waits
  // until they have been looked at. Volumes looked at together are listed as
  // their answers come, in no set order; one at a time, in the order mounted.
  static bool ListNewVolumes() {
    Rescan();
    return QTest::qWaitFor(VolumeChecksAnswered, kDeadlineMs);
  }
  // Each row as "name", or "name @ where" with the folder shown beside the
  // name, relative to the test's volume folder.
  QStringList Described(iDeviceSourceList* list) const {
    return DescribedRows(*list, _world->home.filePath("vols/"));
  }
  static QStringList Rows(iDeviceSourceList* list) {
    QStringList rows;
    for (int row = 1; row < list->ListCount(); ++row)
      rows << list->NameAt(row);
    return rows;
  }
  // The page, once the volumes mounted before it have been looked at: the
  // iPods among them are listed.
  winSelectIDevice* OpenPage() {
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    if (!QTest::qWaitFor(VolumeChecksAnswered, kDeadlineMs))
      QTest::qFail("the volumes were never all looked at", __FILE__, __LINE__);
    return page;
  }
  static QByteArray Database(const QString& albumTitle) {
    const QByteArray image = Mhii(7, {});
    return Mhfd({Mhsd(1, Mhli({image})),
                 Mhsd(2, Mhla({Mhba(1, {StringMhod(1, Utf16("Library"))}, {Mhia(7)}),
                               Mhba(2, {StringMhod(1, Utf16(albumTitle))}, {Mhia(7), Mhia(7)})})),
                 Mhsd(3, Mhlf({}))});
  }

private slots:
  void initTestCase() {
    VolumeNotificationCenter::SetVolumeSource(
        [this]() -> std::optional<QList<VolumeInfo>> { return _namedByTheTable ? Volumes::List() : _table; });
  }
  void init() {
    _world = std::make_unique<PagesWorld>();
    Volumes::SetMediaRoots({_world->home.filePath("media")});
    _table.clear();
    _namedByTheTable = false;
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::ResetWorkspace();
    winSelectIDevice::ResetWatching();
  }
  void cleanup() {
    _world.reset();
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::ResetWorkspace();
  }
  void cleanupTestCase() { VolumeNotificationCenter::SetVolumeSource(nullptr); }

  void newListHasOnlyTheHeader() {
    iDeviceSourceList list;
    QCOMPARE(list.ListCount(), 1);
    QCOMPARE(list.item(0)->text(), QStringLiteral("SELECT DEVICE"));
    QCOMPARE(list.ListIndex(), -1);
    QVERIFY(list.Selected().IsNil());
    list.SetListIndex(0);
    QCOMPARE(list.ListIndex(), -1);
  }

  // The header never becomes the selection, and whatever is done on it keeps
  // the device that was chosen.
  void headerKeepsTheSelection_data() {
    QTest::addColumn<QString>("gesture");
    QTest::newRow("click") << "click";
    QTest::newRow("double click") << "double click";
    QTest::newRow("drag from the device onto the header") << "drag";
    QTest::newRow("arrow up from the first device") << "up";
    QTest::newRow("home key") << "home";
  }
  void headerKeepsTheSelection() {
    QFETCH(QString, gesture);
    iDeviceSourceList list;
    list.AddDevice("Alpha", AppPictures::DeviceIcon("ipod1"), "Alpha:");
    list.AddDevice("Beta", AppPictures::DeviceIcon("ipod1"), "Beta:");
    list.resize(326, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QPoint header = list.visualItemRect(list.item(0)).center();
    const QPoint first = list.visualItemRect(list.item(1)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, first);
    QCOMPARE(list.ListIndex(), 1);
    if (gesture == "click") {
      QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, header);
    } else if (gesture == "double click") {
      QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, header);
    } else if (gesture == "drag") {
      QTest::mousePress(list.viewport(), Qt::LeftButton, {}, first);
      QMouseEvent move(QEvent::MouseMove, header, list.viewport()->mapToGlobal(header), Qt::NoButton,
                       Qt::LeftButton, {});
      QCoreApplication::sendEvent(list.viewport(), &move);
      QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, header);
    } else {
      list.setFocus();
      QTest::keyClick(&list, gesture == "up" ? Qt::Key_Up : Qt::Key_Home);
    }
    QCOMPARE(list.ListIndex(), 1);
    QCOMPARE(list.selectedItems().size(), 1);
  }

  void removeMatchesByValue_data() {
    QTest::addColumn<QStringList>("added"); // name=value
    QTest::addColumn<QString>("removed");
    QTest::addColumn<QStringList>("left");
    QTest::newRow("second of three") << QStringList{"A=A:", "B=B:", "C=C:"} << "B:" << QStringList{"A", "C"};
    QTest::newRow("both rows of a value") << QStringList{"A=A:", "B=A:", "C=C:"} << "A:" << QStringList{"C"};
    QTest::newRow("unknown value") << QStringList{"A=A:"} << "Z:" << QStringList{"A"};
    QTest::newRow("adjacent twins last") << QStringList{"A=A:", "B=B:", "B2=B:"} << "B:" << QStringList{"A"};
  }
  void removeMatchesByValue() {
    QFETCH(QStringList, added);
    QFETCH(QString, removed);
    QFETCH(QStringList, left);
    iDeviceSourceList list;
    for (const QString& entry : added)
      list.AddDevice(entry.section('=', 0, 0), AppPictures::DeviceIcon("ipod1"), entry.section('=', 1));
    list.RemoveDevice(removed);
    QCOMPARE(Rows(&list), left);
    QCOMPARE(list.ListCount(), left.size() + 1);
  }

  // The selected name is white, the others in the palette's text colour, the header bold in its own colour.
  void rowsAreDrawnAsIconAndName() {
    iDeviceSourceList list;
    list.resize(326, 200);
    list.AddDevice("Alpha", AppPictures::DeviceIcon("ipod1"), "Alpha:");
    list.AddDevice("Beta", AppPictures::DeviceIcon("ipod1"), "Beta:");
    list.SetListIndex(2);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    const QImage shot = list.viewport()->grab().toImage();
    auto hasColour = [&](int row, QColor colour) {
      const QRect r = list.visualItemRect(list.item(row));
      for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left() + 35; x < r.right(); ++x)
          if (shot.pixelColor(x, y) == colour) return true;
      return false;
    };
    QVERIFY(hasColour(0, iDeviceSourceList::HeaderColour));
    QVERIFY(hasColour(1, iDeviceSourceList::BackgroundColour));
    QVERIFY(hasColour(2, Qt::white));
    QVERIFY(!hasColour(1, Qt::white));
    QCOMPARE(list.visualItemRect(list.item(1)).height(), 30);
  }

  void pageFollowsVolumes() {
    Mount("Quill Pod", Database("Trip"));
    MountPlain("Backup Disk");
    Mount("Second Pod", Database("Home"));
    auto* page = OpenPage();
    QStringList listed = Rows(page->Listbox1());
    listed.sort();
    QCOMPARE(listed, (QStringList{"Quill Pod", "Second Pod"}));
    Unmount("Quill Pod");
    Rescan();
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Second Pod"});
    Mount("Quill Pod", Database("Trip"));
    Rescan();
    QTRY_COMPARE(Rows(page->Listbox1()), (QStringList{"Second Pod", "Quill Pod"}));
    page->Listbox1()->SetListIndex(2);
    SaveScreenshot("device-list");
    QCOMPARE(ToolbarCaptions(), (QStringList{"ToolItem2=Search", "ToolItem1=Untitled", "tbrNext=Next"}));
  }

  // Volumes whose folders share a name are told apart by the folder that
  // holds each; no two rows of distinct volumes look alike.
  void rowsOfVolumesNeverLookAlike_data() {
    QTest::addColumn<QStringList>("folders"); // below the test's volume folder
    QTest::addColumn<QStringList>("rows");    // "name" or "name @ where"
    QTest::newRow("one name under two parents")
        << QStringList{"alice/SHARED", "bob/SHARED"} << QStringList{"SHARED @ alice", "SHARED 2 @ bob"};
    QTest::newRow("names that differ in case")
        << QStringList{"alice/shared", "bob/SHARED"} << QStringList{"shared @ alice", "SHARED 2 @ bob"};
    QTest::newRow("parents of one name") << QStringList{"home/alice/SHARED", "run/alice/SHARED"}
                                         << QStringList{"SHARED @ home/alice", "SHARED 2 @ run/alice"};
    QTest::newRow("three, two alike") << QStringList{"alice/SHARED", "bob/Quill Pod", "carl/SHARED"}
                                      << QStringList{"SHARED @ alice", "Quill Pod", "SHARED 2 @ carl"};
  }
  void rowsOfVolumesNeverLookAlike() {
    QFETCH(QStringList, folders);
    QFETCH(QStringList, rows);
    _namedByTheTable = true;
    auto* page = OpenPage();
    for (const QString& folder : folders) {
      QVERIFY(!_world->AddVolume(folder, Database(folder)).isEmpty());
      QVERIFY(ListNewVolumes());
    }
    iDeviceSourceList* list = page->Listbox1();
    QCOMPARE(Described(list), rows);
    QVERIFY(QTest::qWaitForWindowExposed(list));
    QCOMPARE(RowsDrawnAlike(*list), QString());
    SaveScreenshot("device-list-same-names");
  }

  // The other of two same-named volumes goes and comes back: the one left
  // keeps its name and its row, and Next loads it and no other.
  void aVolumeKeepsItsNameWhileAnotherComesAndGoes() {
    _namedByTheTable = true;
    auto* page = OpenPage();
    const QString alice = _world->AddVolume("alice/SHARED", Database("Trip"));
    QVERIFY(ListNewVolumes());
    QVERIFY(!_world->AddVolume("bob/SHARED", Database("Home")).isEmpty());
    QVERIFY(ListNewVolumes());
    iDeviceSourceList* list = page->Listbox1();
    QCOMPARE(Described(list), (QStringList{"SHARED @ alice", "SHARED 2 @ bob"}));
    Volumes::Unregister(alice);
    Rescan();
    QTRY_COMPARE(Described(list), QStringList{"SHARED 2"});
    Volumes::Register(alice);
    Rescan();
    QTRY_COMPARE(Described(list), (QStringList{"SHARED 2 @ bob", "SHARED @ alice"}));
    list->SetListIndex(1);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    const auto device = TopPageAs<winBasic>()->Device();
    QVERIFY(device);
    QCOMPARE(device->FileSystem()->DriveLetter, QStringLiteral("SHARED 2"));
    QCOMPARE(device->Photos()->Albums()[1]->Title(), QStringLiteral("Home"));
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // A row whose volume has gone while its name came to stand for another
  // folder, before the watcher could tell: Next loads nothing, and says that
  // the device went.
  void aRowNeverLoadsAnotherVolumeOfItsName() {
    _namedByTheTable = true;
    const QString bob = _world->AddVolume("bob/SHARED", Database("Home"));
    auto* page = OpenPage();
    const QString kept = _world->MarkTemp();
    page->Listbox1()->SetListIndex(1);
    Volumes::Unregister(bob);
    QVERIFY(!_world->AddVolume("carl/SHARED", Database("Trip")).isEmpty());
    QCOMPARE(Volumes::Resolve("SHARED:").NativePath(), _world->home.filePath("vols/carl/SHARED"));
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(!page->Thread1().IsRunning());
    _world->Settle();
    QCOMPARE(_world->app->MessageBoxes, QStringList{"The device was disconnected."});
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
    QCOMPARE(MainWindowFWS::Instance().PageCount(), 1);
    QCOMPARE(ToolbarCaptions().last(), QStringLiteral("tbrNext=Next"));
    QVERIFY(QFile::exists(kept));
  }

  // Rows come, go and move while the page's thread waits at its first switch
  // point inside the resolve: the device chosen is loaded and no other, and a
  // chosen row that goes ends the wait at once.
  void rowsChangeWhileTheResolveWaits_data() {
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("loaded"); // the album of the device loaded; none: the box
    QTest::newRow("row above removed") << "above removed" << "Chosen";
    QTest::newRow("rows moved") << "moved" << "Chosen";
    QTest::newRow("chosen row removed") << "chosen removed" << "";
  }
  void rowsChangeWhileTheResolveWaits() {
    QFETCH(QString, change);
    QFETCH(QString, loaded);
    auto* page = OpenPage();
    Mount("Above Pod", Database("Above"));
    QVERIFY(ListNewVolumes());
    Mount("Chosen Pod", Database("Chosen"));
    QVERIFY(ListNewVolumes());
    const QString kept = _world->MarkTemp();
    QCOMPARE(Rows(page->Listbox1()), (QStringList{"Above Pod", "Chosen Pod"}));
    page->Listbox1()->SetListIndex(2);
    SwitchPoints points([page] { return Thread::Current() == &page->Thread1(); }, 1);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(points.Held());
    QVERIFY(page->Loading());
    if (change == "above removed" || change == "moved") {
      Unmount("Above Pod");
      Rescan();
      QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Chosen Pod"});
      if (change == "moved") {
        Mount("Above Pod", Database("Above"));
        Rescan();
        QTRY_COMPARE(Rows(page->Listbox1()), (QStringList{"Chosen Pod", "Above Pod"}));
      }
    } else {
      Unmount("Chosen Pod");
      Rescan();
      QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Above Pod"});
    }
    points.Release();
    QTRY_VERIFY(!page->Thread1().IsRunning());
    _world->Settle();
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
    QVERIFY(QFile::exists(kept));
    if (loaded.isEmpty()) {
      QCOMPARE(_world->app->MessageBoxes, QStringList{"The device was disconnected."});
      QCOMPARE(MainWindowFWS::Instance().PageCount(), 1);
      QCOMPARE(ToolbarCaptions().last(), QStringLiteral("tbrNext=Next"));
      return;
    }
    QVERIFY(_world->app->MessageBoxes.isEmpty());
    QVERIFY(TopPageAs<winBasic>() != nullptr);
    QCOMPARE(TopPageAs<winBasic>()->Device()->Photos()->Albums()[1]->Title(), loaded);
  }

  void nextWithoutSelectionAsks() {
    Mount("Quill Pod", Database("Trip"));
    auto* page = OpenPage();
    QVERIFY(ClickToolbar("ToolItem2"));
    QVERIFY(_world->app->MessageBoxes.isEmpty());
    QVERIFY(ClickToolbar("tbrNext"));
    QCOMPARE(_world->app->MessageBoxes, QStringList{"Please select a device"});
    QVERIFY(!page->Thread1().IsRunning());
    QCOMPARE(MainWindowFWS::Instance().PageCount(), 1);
  }

  // Next loads the chosen row while the button turns, then the summary page shows the counts.
  void nextLoadsTheChosenDevice() {
    auto* page = OpenPage();
    Mount("Quill Pod", Database("Trip"));
    QVERIFY(ListNewVolumes());
    Mount("Second Pod", Database("Home"));
    QVERIFY(ListNewVolumes());
    // Chosen with the mouse; a click on the header afterwards changes nothing.
    iDeviceSourceList* list = page->Listbox1();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    QVERIFY(ClickToolbar("tbrNext"));
    QVERIFY(_world->app->MessageBoxes.isEmpty());
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    auto* summary = TopPageAs<winBasic>();
    // The loading thread may give way between the push and the counts.
    QTRY_COMPARE(summary->StaticText(2)->text(), QStringLiteral("1 Album"));
    QTRY_COMPARE(summary->StaticText(3)->text(), QStringLiteral("2 Photos"));
    QCOMPARE(summary->Device(), page->LoadedDevice());
    QVERIFY(summary->Device()->FileSystem()->DriveLetter.startsWith("Second Pod"));
    QVERIFY(_world->Uncaught.isEmpty());
    // Back shows the list again with its button at rest.
    QTRY_VERIFY(!summary->thrLogPhotoInformation().IsRunning());
    QVERIFY(ClickToolbar("tbrBack"));
    QCOMPARE(TopPageAs<winSelectIDevice>(), page);
    QCOMPARE(ToolbarCaptions().last(), QStringLiteral("tbrNext=Next"));
  }

  void buttonTurnsWhileLoading() {
    Mount("Quill Pod", Database("Trip"));
    auto* page = OpenPage();
    page->Listbox1()->SetListIndex(1);
    MainWindowFWSToolbar* toolbar = MainWindowFWS::Instance().MainToolbar();
    ToolItem* next = toolbar->Item(2);
    QStringList captions;
    connect(next, &QAction::changed, this, [&] {
      if (captions.isEmpty() || captions.last() != next->Caption()) captions << next->Caption();
    });
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    QCOMPARE(captions, (QStringList{"Loading", "Next"}));
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // A volume that went between the click and the loading, or whose files
  // went while it stays mounted: the page says so in its own words (the
  // system's are in the log), and no page is pushed.
  void vanishedVolumeFailsWithoutAPage_data() {
    QTest::addColumn<QString>("gone"); // "volume": unmounted; else what went of it
    QTest::addColumn<bool>("whileResolving");
    QTest::addColumn<QString>("told");   // %1: the volume's folder
    QTest::addColumn<QString>("logged"); // what the log tells of it
    QTest::newRow("unmounted") << "volume" << false << "The device was disconnected." << QString();
    QTest::newRow("its files gone, still mounted")
        << "files" << false << "The device could not be read: its files are gone."
        << "the volume Quill Pod: is gone";
    // The log has the system's words of whichever look saw the folder go.
    QTest::newRow("its files gone while Next resolves it, still mounted")
        << "files" << true << "The device could not be read: its files are gone." << QString();
    QTest::newRow("a file in its folder's place while Next resolves it")
        << "replaced" << true << "The device could not be read: The volume \"%1\" is no folder." << QString();
  }
  void vanishedVolumeFailsWithoutAPage() {
    QFETCH(QString, gone);
    QFETCH(bool, whileResolving);
    QFETCH(QString, told);
    QFETCH(QString, logged);
    Mount("Quill Pod", Database("Trip"));
    auto* page = OpenPage();
    page->Listbox1()->SetListIndex(1);
    const QString root = _world->volumes.first();
    // Held at its first switch point, once the volume's name has been resolved.
    std::optional<SwitchPoints> points;
    if (whileResolving) {
      points.emplace([page] { return Thread::Current() == &page->Thread1(); }, 1);
      QVERIFY(ClickToolbar("tbrNext"));
      QTRY_VERIFY(points->Held());
    }
    if (gone == "volume") Volumes::Unregister(root);
    if (gone != "volume") QVERIFY(QDir(root).removeRecursively());
    if (gone == "replaced") {
      QFile file(root);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (whileResolving)
      points->Release();
    else
      QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(!page->Thread1().IsRunning());
    _world->Settle();
    // While Next resolves it, the folder may go before the resolve looks, or
    // after it, where the volume's watch of its root sees it go: a root goes
    // only with its mount, and the volume is told as disconnected.
    const bool seenByTheWatch = whileResolving && _world->app->MessageBoxes ==
                                                      QStringList{winSelectIDevice::DisconnectedText};
    if (!seenByTheWatch) {
      QCOMPARE(_world->app->MessageBoxes, QStringList{QString(told).replace("%1", root)});
      if (!logged.isEmpty()) QVERIFY2(_world->Log().contains(logged), qPrintable(_world->Log()));
    }
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
    QCOMPARE(MainWindowFWS::Instance().PageCount(), 1);
    QCOMPARE(ToolbarCaptions().last(), QStringLiteral("tbrNext=Next"));
  }

  void versionComparison_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<bool>("passes");
    QTest::newRow("4.3") << "4.3" << true;
    QTest::newRow("4.2.1") << "4.2.1" << true;
    QTest::newRow("empty") << "" << true;
    QTest::newRow("4.3.0") << "4.3.0" << true;
    QTest::newRow("4.3.1") << "4.3.1" << false;
    QTest::newRow("5.0") << "5.0" << false;
    QTest::newRow("10") << "10" << false;
  }
  void versionComparison() {
    QFETCH(QString, version);
    QFETCH(bool, passes);
    QCOMPARE(winSelectIDevice::IsVersion1LessThanOrEqual(version, "4.3"), passes);
  }

  void oldVersionNumber_data() {
    QTest::addColumn<QString>("version");
    QTest::addColumn<int>("number");
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("one part") << "4" << 4000000;
    QTest::newRow("three parts") << "4.2.1" << 4020100;
    QTest::newRow("four parts") << "1.2.3.4" << 1020304;
    QTest::newRow("fifth ignored") << "1.2.3.4.5" << 1020304;
    QTest::newRow("letters after digits") << "4b.1" << 4010000;
    QTest::newRow("wraps at 32 bits")
        << "3000" << static_cast<int>(static_cast<std::int32_t>(3000000000LL - 4294967296LL));
  }
  void oldVersionNumber() {
    QFETCH(QString, version);
    QFETCH(int, number);
    QCOMPARE(winSelectIDevice::VersionStringToVersionNumberOld(version), number);
  }
};

QTEST_MAIN(DeviceListTest)
#include "tst_devicelist.moc"
