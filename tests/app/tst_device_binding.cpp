// Two iPods whose volumes are mounted at folders of one name under two
// parents ("SHARED" and "SHARED 2"): the copy of the second device writes the
// second device's photos, whatever befalls the first meanwhile; and when the
// second goes, its name or its folder coming to stand for another volume, the
// copy stops as for an unplugged device and never reads that other volume;
// with a watch on the device's folder and without one (inotify refused).

#include "DeviceFileSystem.h"
#include "ExportHelpers.h"
#include "InotifyRefusal.h"
#include "PhotoExporterForm.h"
#include "PrivateMounts.h"
#include "StandardFileSystem.h"
#include "iDeviceSourceList.h"
#include "winSelectIDevice.h"

#include <QApplication>
#include <QScopeGuard>
#include <optional>
#include <sys/mount.h>

using namespace PhotoDbFixture;

namespace {

constexpr int kPhotos = 8;

} // namespace

class DeviceBindingTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;
  QString _alice, _bob, _carl; // carl: a third volume of the same name, alice's photos

  QString Export() const { return _world->Pictures() + "/Snapwick 1"; }

  // One step of what befalls the volumes.
  void Act(const QString& step) {
    if (step == "remove alice") Volumes::Unregister(_alice);
    if (step == "add alice") Volumes::Register(_alice);
    if (step == "remove bob") Volumes::Unregister(_bob);
    if (step == "add carl") Volumes::Register(_carl);
    if (step == "look") Volumes::List();
    // Bob's folder moved away and carl's put in its place, under bob's registration.
    if (step == "swap") {
      QVERIFY(QDir().rename(_bob, _bob + ".old"));
      QVERIFY(QDir().rename(_carl, _bob));
    }
  }
  void ActAll(const QStringList& steps) {
    for (const QString& step : steps)
      Act(step);
  }

private slots:
  void init() {
    _world = std::make_unique<PagesWorld>();
    Volumes::SetMediaRoots({_world->home.filePath("media")});
    _alice = _world->AddVolume("alice/SHARED", OneFilePerPhotoDatabase(kPhotos),
                               OneFilePerPhotoFiles(kPhotos, 0x10));
    _bob = _world->AddVolume("bob/SHARED", OneFilePerPhotoDatabase(kPhotos),
                             OneFilePerPhotoFiles(kPhotos, 0xE0));
    _carl = _world->home.filePath("vols/carl/SHARED");
    QVERIFY(WriteDeviceTree(_carl, OneFilePerPhotoDatabase(kPhotos), OneFilePerPhotoFiles(kPhotos, 0x10)));
    _world->volumes << _carl;
  }
  void cleanup() {
    _world.reset();
    Volumes::SetMediaRoots({"/media", "/run/media", "/mnt"});
  }

  void copyReadsTheDeviceShown_data() {
    QTest::addColumn<QStringList>("whileShown");   // after the summary is shown, before the copy
    QTest::addColumn<QStringList>("whileCopying"); // after the second photo
    QTest::addColumn<bool>("gone");
    QTest::addColumn<bool>("watch");
    const struct {
      const char* name;
      QStringList whileShown, whileCopying;
      bool gone;
    } rows[] = {
        {"the other removed and added again while shown", {"remove alice", "add alice"}, {}, false},
        {"the other removed, looked at, added again while shown",
         {"remove alice", "look", "add alice"},
         {},
         false},
        {"the other removed and added again while copying",
         {},
         {"remove alice", "look", "add alice", "look"},
         false},
        {"removed while shown, its name given to another", {"remove bob", "look", "add carl"}, {}, true},
        {"removed while copying, its name given to another", {}, {"remove bob", "add carl", "look"}, true},
        {"its folder replaced while copying", {}, {"swap"}, true},
    };
    for (const bool watch : {true, false})
      for (const auto& row : rows)
        QTest::addRow("%s: %s", watch ? "watch" : "no watch", row.name)
            << row.whileShown << row.whileCopying << row.gone << watch;
  }
  void copyReadsTheDeviceShown() {
    QFETCH(QStringList, whileShown);
    QFETCH(QStringList, whileCopying);
    QFETCH(bool, gone);
    QFETCH(bool, watch);
    const InotifyForCase inotify(watch);
    if (!inotify.WhyNot().isEmpty()) QSKIP(qPrintable(inotify.WhyNot()));
    const QHash<int, QImage> bobs = TripPicturesOf(_bob), alices = TripPicturesOf(_alice);
    QCOMPARE(bobs.size(), kPhotos);
    ShowSummary(_bob);
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(3)->text(), QStringLiteral("8 Photos"));
    QCOMPARE(TopPageAs<winBasic>()->Device()->FileSystem()->DriveLetter, QStringLiteral("SHARED 2"));
    const auto* files =
        dynamic_cast<const StandardFileSystem*>(TopPageAs<winBasic>()->Device()->FileSystem().get());
    QVERIFY(files && files->Volume());
    QCOMPARE(files->Volume()->Watched(), watch);
    ActAll(whileShown);
    // The fourth photo's file at the latest is opened after the change.
    auto* exporter = CopyOnePhotoAtATime(2, [&] { ActAll(whileCopying); });
    QVERIFY(exporter);
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    QTRY_VERIFY(!exporter->Thread1().IsRunning());

    const ExportTally tally = TallyOf(Export());
    QCOMPARE(result->txtProgress()->Text(), CopiedLine(tally));
    if (gone)
      QCOMPARE(result->txtDetail()->Text(),
               QStringLiteral("%1 photos could not be copied: the device was disconnected.")
                   .arg(kPhotos - tally.Photos));
    else
      QCOMPARE(tally.Photos, kPhotos);
    // The photo after the second may have been opened, and so read, before the change.
    if (gone && whileShown.isEmpty())
      QVERIFY2(tally.Photos == 2 || tally.Photos == 3, qPrintable(QString::number(tally.Photos)));
    if (gone && !whileShown.isEmpty()) QCOMPARE(tally.Photos, 0);
    QCOMPARE(TripPhotosAreFrom(Export(), bobs, alices), QString());
    QVERIFY(_world->Uncaught.isEmpty());
  }

  // A volume that nothing tells from another (no identity of its own, a
  // kernel without lasting mount numbers, no watch) is not loaded: Next says
  // so in words for the user, with what would let it be read, and stays on
  // the list instead of showing an empty or disconnected device.
  void aVolumeNothingTellsApartIsToldSo() {
    const QString root = _world->home.filePath("vols/NOID");
    QVERIFY(QDir().mkpath(root));
    if (::mount("ramfs", QFile::encodeName(root).constData(), "ramfs", 0, nullptr) != 0)
      QSKIP(qPrintable(QStringLiteral("no ramfs mount here: ") + strerror(errno)));
    const auto unmount = qScopeGuard([&] { ::umount2(QFile::encodeName(root).constData(), MNT_DETACH); });
    QVERIFY(WriteDeviceTree(root, OneFilePerPhotoDatabase(kPhotos), OneFilePerPhotoFiles(kPhotos, 0x10)));
    Volumes::Register(root);
    _world->volumes << root;
    VolumeMount::PretendKernel({false, true, false});
    const auto restore = qScopeGuard([] { VolumeMount::PretendKernel({}); });
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    QVERIFY(QTest::qWaitFor(VolumeChecksAnswered, 30000));
    iDeviceSourceList* list = page->Listbox1();
    for (int row = 1; row < list->ListCount(); ++row)
      if (list->NameAt(row) == QLatin1String("NOID")) list->SetListIndex(row);
    QVERIFY(list->ListIndex() > 0);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_COMPARE_WITH_TIMEOUT(_world->app->MessageBoxes.size(), 1, 30000);
    const QString told = _world->app->MessageBoxes.first();
    QVERIFY2(told.contains("cannot tell the volume \"NOID\"") && told.contains("choose the device again"),
             qPrintable(told));
    QTRY_VERIFY_WITH_TIMEOUT(!page->Thread1().IsRunning(), 30000);
    QCOMPARE(TopPageAs<winSelectIDevice>(), page);
    QVERIFY(_world->Uncaught.isEmpty());
  }
};

int main(int argc, char** argv) {
  // A user namespace of its own holds the inotify limit that the rows without
  // a watch lower; without one, those rows are skipped.
  PrivateMounts::EnterInProcess(PrivateMounts::Users::Own);
  QApplication app(argc, argv);
  DeviceBindingTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_device_binding.moc"
