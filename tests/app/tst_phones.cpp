// The incompatibility page, and phones reaching the device selection page
// through the simulated mobile-device library.

#include "DeviceEventData.h"
#include "DeviceRows.h"
#include "ExportHelpers.h"
#include "Heartbeat.h"
#include "MacVolumePlugAndPlay.h"
#include "MobileDevice.h"
#include "PagesFixture.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoDB.h"
#include "PhotoExporterForm.h"
#include "Settings.h"
#include "SimPhone.h"
#include "SnapwickMobileDevice.h"
#include "StaticTextFlickerFree.h"
#include "VolumeNotificationCenter.h"
#include "iDeviceSourceList.h"
#include "iPhoneConnectionListener.h"
#include "winBasic.h"
#include "winNotCompatible.h"
#include "winSelectIDevice.h"

#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <dlfcn.h>
#include <sys/stat.h>
#include <thread>

using namespace PhotoDbFixture;

namespace {

template <class F> F* Sim(const char* name) {
  static void* handle = dlopen(SIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  return reinterpret_cast<F*>(dlsym(handle, name));
}

// Attached from a thread of its own, as the library reports real phones.
std::int32_t Attach(const QString& folder) {
  std::int32_t device = 0;
  std::thread([&] {
    device = static_cast<std::int32_t>(
        Sim<decltype(::SnapwickSimAttach)>("SnapwickSimAttach")(folder.toUtf8().constData()));
  }).join();
  return device;
}

void Detach(std::int32_t device) {
  std::thread([&] {
    Sim<decltype(::SnapwickSimDetach)>("SnapwickSimDetach")(static_cast<std::uint32_t>(device));
  }).join();
}

QString Expected(const QString& subject, const QString& expected, const QString& yours) {
  return "This program is designed to work with version " + expected + " of " + subject + ".\n" +
         "You are using version " + yours + " of " + subject + ".\n" +
         "Please visit www.quillmoor.com to download a compatible version.";
}

// Why the incompatibility page's message is not shown whole; nothing when it is.
QString CutOff(winNotCompatible* page) {
  QLabel* label = page->StaticText1();
  const int needed = label->heightForWidth(label->width());
  if (label->height() < needed)
    return QStringLiteral("the label is %1 px high, its text needs %2").arg(label->height()).arg(needed);
  if (!page->rect().contains(label->geometry())) return QStringLiteral("the label leaves its page");
  if (label->visibleRegion() != QRegion(label->rect()))
    return QStringLiteral("only %1 px of the label's %2 px in view")
        .arg(label->visibleRegion().boundingRect().height())
        .arg(label->height());
  return {};
}

QStringList Rows(iDeviceSourceList* list) {
  QStringList rows;
  for (int row = 1; row < list->ListCount(); ++row)
    rows << list->NameAt(row);
  return rows;
}

} // namespace

class PhonesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;

  // Attaches phones of the given values files, one after the other, and
  // compares their rows with `rows` ("#n" standing for the n-th phone's
  // connection): what differs, or nothing. Rows drawn alike differ too. The
  // phones are detached again.
  QString ListPhones(const QList<QList<QByteArray>>& values, QStringList rows) {
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    iDeviceSourceList* list = page->Listbox1();
    QList<std::int32_t> attached;
    const auto detach = qScopeGuard([&] {
      for (const std::int32_t device : attached)
        Detach(device);
      if (!QTest::qWaitFor([&] { return Rows(list).isEmpty(); }, 30000)) qWarning("the phones' rows stayed");
    });
    for (const QList<QByteArray>& phone : values) {
      attached << Attach(
          SimPhone::Make(_world->home.filePath("phones"), QString::number(attached.size()), phone));
      if (!QTest::qWaitFor([&] { return list->ListCount() == attached.size() + 1; }, 30000))
        return QStringLiteral("phone %1 was never listed").arg(attached.size());
    }
    for (qsizetype i = 0; i < attached.size(); ++i)
      rows.replaceInStrings("#" + QString::number(i + 1), QString::number(attached[i]));
    if (DescribedRows(*list) != rows)
      return DescribedRows(*list).join(", ") + " instead of " + rows.join(", ");
    if (!QTest::qWaitForWindowExposed(list)) return QStringLiteral("the list was never shown");
    if (QTest::currentDataTag() == QLatin1String("three, two alike"))
      SaveScreenshot("device-list-same-named-phones");
    return RowsDrawnAlike(*list);
  }

private slots:
  void init() {
    _world = std::make_unique<PagesWorld>();
    Settings::SetFilePath(_world->home.filePath("Snapwick.ini"));
    Settings::SetValue(MobileDevice::kLibrarySetting, QString(SIM_LIBRARY));
    Volumes::SetMediaRoots({_world->home.filePath("media")});
    VolumeNotificationCenter::SetVolumeSource(
        []() -> std::optional<QList<VolumeInfo>> { return QList<VolumeInfo>{}; });
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::ResetWorkspace();
    winSelectIDevice::ResetWatching();
  }
  void cleanup() {
    _world.reset();
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::ResetWorkspace();
    VolumeNotificationCenter::SetVolumeSource(nullptr);
  }
  void cleanupTestCase() {
    if (iPhoneConnectionListener::IsListening()) iPhoneConnectionListener::StopListeningForEvents();
  }

  void incompatibility_data() {
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("yours");
    QTest::addColumn<QString>("logSubject");
    QTest::newRow("iTunes") << "iTunes"
                            << "10.2"
                            << "10.3"
                            << "IncompatibleiTunesVersion";
    QTest::newRow("iPhone") << "iPhone"
                            << "4.3"
                            << "5.0"
                            << "IncompatibleiPhoneVersion";
    QTest::newRow("iPod") << "iPod"
                          << "1.3"
                          << "2"
                          << "IncompatibleiPodVersion";
    QTest::newRow("other subject") << "Zune"
                                   << "1"
                                   << "2"
                                   << "";
    QTest::newRow("markup stays text") << "iPhone"
                                       << "4.3"
                                       << "<b>9</b>"
                                       << "IncompatibleiPhoneVersion";
  }
  void incompatibility() {
    QFETCH(QString, subject);
    QFETCH(QString, expected);
    QFETCH(QString, yours);
    QFETCH(QString, logSubject);
    auto* page = new winNotCompatible(subject, expected, yours);
    const auto& messages = _world->app->ServerLog->Messages;
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages[0].Subject, logSubject);
    QCOMPARE(messages[0].Text, "Current Version: " + yours + " Expected Version: " + expected);
    QVERIFY(!messages[0].Synchronous);
    page->Show(true);
    QCOMPARE(page->StaticText1()->text(), Expected(subject, expected, yours));
    QCOMPARE(page->StaticText1()->textFormat(), Qt::PlainText);
    QCOMPARE(page->width(), 757);
    QCOMPARE(CutOff(page), QString());
    QCOMPARE(ToolbarCaptions(),
             (QStringList{"tbrClose=Close Program", "ToolItem2=Untitled", "tbrWebsite=Visit quillmoor.com"}));
    QVERIFY(ClickToolbar("tbrWebsite"));
    QCOMPARE(_world->Opened, QList<QUrl>{QUrl("http://www.quillmoor.com")});
    QCOMPARE(_world->app->Quits, 0);
    QVERIFY(ClickToolbar("tbrClose"));
    QCOMPARE(_world->app->Quits, 1);
  }

  // The message shows whole at the sizes a desktop's fonts and DPI give its
  // 20 points, with versions of every length: the label keeps its designed
  // place where the text fits it, and page and window grow where it does not.
  void incompatibilityShowsTheWholeMessage_data() {
    QTest::addColumn<int>("pixels"); // the label's font
    QTest::addColumn<QString>("yours");
    QTest::addColumn<bool>("whileShown"); // the font comes while the page is on screen
    QTest::addColumn<bool>("fits");       // the text fits the designed label
    QTest::newRow("a small font") << 9 << "5.0" << false << true;
    QTest::newRow("20 points at 96 dpi") << 27 << "5.0" << false << false;
    QTest::newRow("20 points at 144 dpi") << 40 << "10.0" << false << false;
    QTest::newRow("20 points at 192 dpi, while shown") << 53 << "4.3.1" << true << false;
    QTest::newRow("a long version") << 27 << "10.0 (8A293) beta 3 from a developer's seed" << false << false;
  }
  void incompatibilityShowsTheWholeMessage() {
    QFETCH(int, pixels);
    QFETCH(QString, yours);
    QFETCH(bool, whileShown);
    QFETCH(bool, fits);
    auto* page = new winNotCompatible("iPhone", "4.3", yours);
    QFont font = page->StaticText1()->font();
    font.setPixelSize(pixels);
    if (!whileShown) page->StaticText1()->setFont(font);
    page->Show(true);
    QVERIFY(QTest::qWaitForWindowExposed(&MainWindowFWS::Instance()));
    if (whileShown) page->StaticText1()->setFont(font);
    QTRY_COMPARE_WITH_TIMEOUT(CutOff(page), QString(), 20000);
    if (fits) {
      QCOMPARE(page->size(), QSize(757, 136));
      QCOMPARE(page->StaticText1()->geometry(), QRect(20, 14, 717, 102));
    } else {
      QVERIFY(page->height() > 136);
    }
    if (QTest::currentDataTag() == QLatin1String("20 points at 144 dpi")) SaveScreenshot("incompatible-144dpi");
  }

  // One shared phone watcher per process: a too-new phone, then a supported one.
  void phonesOnTheDeviceList() {
    const QString phones = _world->home.filePath("phones");
    const QByteArray database =
        Mhfd({Mhsd(1, Mhli({Mhii(7, {})})),
              Mhsd(2, Mhla({Mhba(1, {StringMhod(1, Utf16("Library"))}, {Mhia(7)}),
                            Mhba(2, {StringMhod(1, Utf16("Trip"))}, {Mhia(7), Mhia(7), Mhia(7)})})),
              Mhsd(3, Mhlf({}))});
    const QString newer = SimPhone::Make(phones, "newer", {"DeviceName=Kitchen phone", "ProductVersion=5.0"},
                                         {{"Photos/Photo Database", database}});
    const QString older =
        SimPhone::Make(phones, "older", {"DeviceName=Garden <i>phone</i>", "ProductVersion=4.2.1"},
                       {{"Photos/Photo Database", database}});
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    QVERIFY(iPhoneConnectionListener::IsListening());
    const std::int32_t first = Attach(newer);
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Kitchen phone"});
    const std::int32_t second = Attach(older);
    QTRY_COMPARE(Rows(page->Listbox1()), (QStringList{"Kitchen phone", "Garden <i>phone</i>"}));

    page->Listbox1()->SetListIndex(1);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winNotCompatible>() != nullptr);
    QCOMPARE(TopPageAs<winNotCompatible>()->StaticText1()->text(), Expected("iPhone", "4.3", "5.0"));
    QCOMPARE(_world->app->ServerLog->Subjects(), QStringList{"IncompatibleiPhoneVersion"});
    QCOMPARE(_world->app->ServerLog->Messages[0].Text,
             QStringLiteral("Current Version: 5.0 Expected Version: 4.3"));

    // The phone that leaves takes only its own row.
    Detach(first);
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Garden <i>phone</i>"});

    TopPageAs<winNotCompatible>()->Close();
    QCOMPARE(TopPageAs<winSelectIDevice>(), page);
    page->Listbox1()->SetListIndex(1);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(2)->text(), QStringLiteral("1 Album"));
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(3)->text(), QStringLiteral("3 Photos"));
    QVERIFY(_world->Uncaught.isEmpty());
    Detach(second);
    QTRY_VERIFY(Rows(page->Listbox1()).isEmpty());
  }

  // The page that tells a phone's system is too new leads back to the device
  // list, by its Back button or by Escape, as the other pages do; the phone
  // can be chosen again.
  void tooNewPhonePageLeadsBack_data() {
    QTest::addColumn<bool>("escape");
    QTest::newRow("Back") << false;
    QTest::newRow("Escape") << true;
  }
  void tooNewPhonePageLeadsBack() {
    QFETCH(bool, escape);
    const QString newer = SimPhone::Make(_world->home.filePath("phones"), "newer",
                                         {"DeviceName=Kitchen phone", "ProductVersion=5.0"});
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    const std::int32_t device = Attach(newer);
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Kitchen phone"});
    for (int time = 0; time < 2; ++time) {
      page->Listbox1()->SetListIndex(1);
      QVERIFY(ClickToolbar("tbrNext"));
      QTRY_VERIFY(TopPageAs<winNotCompatible>() != nullptr);
      QCOMPARE(ToolbarCaptions(), (QStringList{"tbrBack=Back", "tbrClose=Close Program", "ToolItem2=Untitled",
                                               "tbrWebsite=Visit quillmoor.com"}));
      if (escape) {
        MainWindowFWS& host = MainWindowFWS::Instance();
        host.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QTest::keyClick(&host, Qt::Key_Escape);
      } else {
        QVERIFY(ClickToolbar("tbrBack"));
      }
      QCOMPARE(TopPageAs<winSelectIDevice>(), page);
      QCOMPARE(ToolbarCaptions().last(), QStringLiteral("tbrNext=Next"));
      QCOMPARE(Rows(page->Listbox1()), QStringList{"Kitchen phone"});
    }
    QCOMPARE(_world->app->Quits, 0);
    QVERIFY(_world->Uncaught.isEmpty());
    Detach(device);
    QTRY_VERIFY(Rows(page->Listbox1()).isEmpty());
  }

  // Phones of one name (most keep the name "iPhone") are told apart by the
  // end of their serial numbers, as long as it must be to differ, or by their
  // connections where the serial numbers cannot tell them apart; a phone no
  // other shares its name with shows its name alone.
  void sameNamedPhonesNeverLookAlike_data() {
    // "name/serial number", attached in order; "name" alone: no serial number at all.
    QTest::addColumn<QStringList>("phones");
    // "name" or "name @ what stands beside it"; "#n" is the n-th phone's connection.
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("two of one name") << QStringList{"iPhone/88012ABCA4S", "iPhone/79103XYZA4T"}
                                     << QStringList{"iPhone @ serial \u2026CA4S",
                                                    "iPhone @ serial \u2026ZA4T"};
    QTest::newRow("serial numbers alike at their ends")
        << QStringList{"iPhone/88012990A4S", "iPhone/79012990A4S"}
        << QStringList{"iPhone @ serial \u20268012990A4S", "iPhone @ serial \u20269012990A4S"};
    QTest::newRow("a serial number shorter than the end shown")
        << QStringList{"iPhone/7", "iPhone/12345"}
        << QStringList{"iPhone @ serial 7", "iPhone @ serial \u20262345"};
    QTest::newRow("names that differ in case")
        << QStringList{"iPhone/88012ABCA4S", "IPHONE/79103XYZA4T"}
        << QStringList{"iPhone @ serial \u2026CA4S", "IPHONE @ serial \u2026ZA4T"};
    QTest::newRow("three, two alike")
        << QStringList{"iPhone/88012ABCA4S", "Kitchen/79103XYZA4T", "iPhone/6610KLMN"}
        << QStringList{"iPhone @ serial \u2026CA4S", "Kitchen", "iPhone @ serial \u2026KLMN"};
    QTest::newRow("no serial numbers, none or empty")
        << QStringList{"iPhone", "iPhone/"} << QStringList{"iPhone @ connection #1", "iPhone @ connection #2"};
    QTest::newRow("one without a serial number")
        << QStringList{"iPhone/88012ABCA4S", "iPhone"}
        << QStringList{"iPhone @ serial \u2026CA4S", "iPhone @ connection #2"};
    QTest::newRow("one phone on two connections, beside another")
        << QStringList{"iPhone/88012ABCA4S", "iPhone/79103XYZA4T", "iPhone/88012ABCA4S"}
        << QStringList{"iPhone @ connection #1", "iPhone @ serial \u2026ZA4T", "iPhone @ connection #3"};
  }
  void sameNamedPhonesNeverLookAlike() {
    QFETCH(QStringList, phones);
    QFETCH(QStringList, rows);
    QList<QList<QByteArray>> values;
    for (const QString& phone : phones) {
      values << QList<QByteArray>{"DeviceName=" + phone.section('/', 0, 0).toUtf8(), "ProductVersion=4.2.1"};
      if (phone.contains('/')) values.last() << "SerialNumber=" + phone.section('/', 1).toUtf8();
    }
    QCOMPARE(ListPhones(values, rows), QString());
  }

  // A phone without a name is listed by its kind, else as a device without a
  // name, never as a row with only its icon; phones that so share a name, or
  // share it with a named one, are told apart as same-named phones are.
  void namelessPhonesAreListedByTheirKind_data() {
    // Each phone: the lines of its values file.
    QTest::addColumn<QList<QList<QByteArray>>>("phones");
    // As in sameNamedPhonesNeverLookAlike.
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("an iPhone") << QList<QList<QByteArray>>{{"DeviceClass=iPhone"}} << QStringList{"iPhone"};
    QTest::newRow("an iPod touch") << QList<QList<QByteArray>>{{"DeviceClass=iPod"}}
                                   << QStringList{"iPod touch"};
    QTest::newRow("an empty name") << QList<QList<QByteArray>>{{"DeviceName=", "DeviceClass=iPad"}}
                                   << QStringList{"iPad"};
    QTest::newRow("a name of blanks")
        << QList<QList<QByteArray>>{{"DeviceName=   ", "DeviceClass=iPhone"}} << QStringList{"iPhone"};
    QTest::newRow("no kind either") << QList<QList<QByteArray>>{{}} << QStringList{"Unnamed device"};
    QTest::newRow("beside an iPhone of that name")
        << QList<QList<QByteArray>>{{"DeviceClass=iPhone", "SerialNumber=88012ABCA4S"},
                                    {"DeviceName=iPhone", "SerialNumber=79103XYZA4T"}}
        << QStringList{"iPhone @ serial \u2026CA4S", "iPhone @ serial \u2026ZA4T"};
    QTest::newRow("two without a name or a serial number")
        << QList<QList<QByteArray>>{{}, {"DeviceName="}}
        << QStringList{"Unnamed device @ connection #1", "Unnamed device @ connection #2"};
  }
  void namelessPhonesAreListedByTheirKind() {
    QFETCH(QList<QList<QByteArray>>, phones);
    QFETCH(QStringList, rows);
    QList<QList<QByteArray>> values;
    for (const QList<QByteArray>& phone : phones)
      values << QList<QByteArray>{"ProductVersion=4.2.1"} + phone;
    QCOMPARE(ListPhones(values, rows), QString());
  }

  // Named pipes where a phone should have files: the database of one phone, a
  // thumbnail file of another. Each is refused in plain words and nothing waits
  // on them: the event loop runs all along.
  void namedPipesOnAPhone() {
    const QString phones = _world->home.filePath("phones");
    const QByteArray rendition =
        Mhod(2, Mhni(3008, 0, 614400, StringMhod(3, Utf16(":Thumbs:F3008_1.ithmb"))));
    const QByteArray database = Mhfd({Mhsd(1, Mhli({Mhii(7, {rendition})})),
                                      Mhsd(2, Mhla({Mhba(1, {StringMhod(1, Utf16("Library"))}, {Mhia(7)}),
                                                    Mhba(2, {StringMhod(1, Utf16("Trip"))}, {Mhia(7)})})),
                                      Mhsd(3, Mhlf({}))});
    const QString pipedDatabase =
        SimPhone::Make(phones, "pipedb", {"DeviceName=Pipe database", "ProductVersion=4.2.1"});
    QDir().mkpath(pipedDatabase + "/root/Photos");
    QCOMPARE(::mkfifo(QFile::encodeName(pipedDatabase + "/root/Photos/Photo Database").constData(), 0600), 0);
    const QString pipedThumbs =
        SimPhone::Make(phones, "pipethumb", {"DeviceName=Pipe thumbnails", "ProductVersion=4.2.1"},
                       {{"Photos/Photo Database", database}});
    QDir().mkpath(pipedThumbs + "/root/Photos/Thumbs");
    QCOMPARE(::mkfifo(QFile::encodeName(pipedThumbs + "/root/Photos/Thumbs/F3008_1.ithmb").constData(), 0600),
             0);

    Heartbeat heartbeat;
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    const std::int32_t first = Attach(pipedDatabase);
    const std::int32_t second = Attach(pipedThumbs);
    QTRY_COMPARE(Rows(page->Listbox1()).size(), 2);
    const int pipeRow = Rows(page->Listbox1()).indexOf("Pipe database") + 1;

    page->Listbox1()->SetListIndex(pipeRow);
    heartbeat.Listen();
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    QVERIFY(heartbeat.Beats() > 0);
    // The loading thread counts on after pushing the page.
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(2)->text(), QStringLiteral("0 Albums"));
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(4)->text(),
                 QStringLiteral("The photo database on this device is damaged; some photos may be missing."));
    QVERIFY2(_world->Log().contains("is a named pipe"), qPrintable(_world->Log()));

    QVERIFY(ClickToolbar("tbrBack"));
    QCOMPARE(TopPageAs<winSelectIDevice>(), page);
    page->Listbox1()->SetListIndex(3 - pipeRow);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(3)->text(), QStringLiteral("1 Photos"));
    QCOMPARE(TopPageAs<winBasic>()->StaticText(4)->text(), QString());
    heartbeat.Listen();
    QVERIFY(ClickToolbar("tbrHardDrive"));
    QTRY_VERIFY_WITH_TIMEOUT(TopPageAs<PhotoExporterFinishedForm>() != nullptr, 30000);
    QVERIFY(heartbeat.Beats() > 0);
    // No photo written, no album folder made, none counted.
    QCOMPARE(TopPageAs<PhotoExporterFinishedForm>()->txtProgress()->Text(),
             QStringLiteral("Copied 0 photos in 0 albums"));
    QCOMPARE(TopPageAs<PhotoExporterFinishedForm>()->txtDetail()->Text(),
             QStringLiteral("1 photo could not be copied: its file on the device is not a regular file."));
    QVERIFY2(_world->Log().contains("Skipped photo 7 of album Trip: ") &&
                 _world->Log().contains("\"/Photos/Thumbs/F3008_1.ithmb\" is a named pipe"),
             qPrintable(_world->Log()));
    QVERIFY(_world->Uncaught.isEmpty());
    Detach(first);
    Detach(second);
    QTRY_VERIFY(Rows(page->Listbox1()).isEmpty());
  }

  // A phone whose every file read fails: its database is there, but nothing of
  // it could be read, which is neither a damaged database nor no photos. Its
  // summary says so and offers no copy (nor does Return copy): there is
  // nothing known to copy. A phone without a photo database has no photos,
  // and copies them as any device with none does.
  void aPhoneWhoseReadsFailIsToldSo_data() {
    QTest::addColumn<QList<QByteArray>>("values");
    QTest::addColumn<bool>("database");
    QTest::addColumn<QString>("photos");
    QTest::addColumn<QString>("notice");
    QTest::addColumn<bool>("copy");
    QTest::newRow("every read fails")
        << QList<QByteArray>{"!ReadFails=1"} << true << "0 Photos" << PhotoDB::UnreadNotice << false;
    QTest::newRow("no photo database") << QList<QByteArray>{} << false << "0 Photos" << QString() << true;
    QTest::newRow("reads answer") << QList<QByteArray>{} << true << "3 Photos" << QString() << true;
  }
  void aPhoneWhoseReadsFailIsToldSo() {
    QFETCH(QList<QByteArray>, values);
    QFETCH(bool, database);
    QFETCH(QString, photos);
    QFETCH(QString, notice);
    QFETCH(bool, copy);
    const QString phone = SimPhone::Make(
        _world->home.filePath("phones"), "failing",
        QList<QByteArray>{"DeviceName=Failing phone", "ProductVersion=4.2.1"} + values,
        database ? QList<QPair<QString, QByteArray>>{{"Photos/Photo Database", NoiseDatabase(3)}}
                 : QList<QPair<QString, QByteArray>>{});
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    const QString kept = _world->MarkTemp();
    const std::int32_t device = Attach(phone);
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Failing phone"});
    page->Listbox1()->SetListIndex(1);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    QTRY_COMPARE(TopPageAs<winBasic>()->StaticText(3)->text(), photos);
    QTRY_VERIFY(!TopPageAs<winBasic>()->thrLogPhotoInformation().IsRunning());
    QCOMPARE(TopPageAs<winBasic>()->StaticText(4)->text(), notice);
    if (!notice.isEmpty()) QVERIFY2(_world->Log().contains(notice), qPrintable(_world->Log()));
    const QStringList back{"tbrBack=Back", "ToolItem2=Untitled"};
    QCOMPARE(ToolbarCaptions(), copy ? back + QStringList{"tbrHardDrive=Copy To Hard Drive"} : back);
    if (!copy) {
      MainWindowFWS& host = MainWindowFWS::Instance();
      host.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&host));
      QTest::keyClick(&host, Qt::Key_Return);
      _world->Settle();
      QVERIFY(TopPageAs<winBasic>() != nullptr);
      QVERIFY(!QFileInfo::exists(_world->Pictures() + "/Snapwick 1"));
    }
    QVERIFY(ClickToolbar("tbrBack"));
    QCOMPARE(TopPageAs<winSelectIDevice>(), page);
    QCOMPARE(ToolbarCaptions().last(), QStringLiteral("tbrNext=Next"));
    _world->Settle();
    QVERIFY2(_world->Uncaught.isEmpty(), qPrintable(_world->Uncaught.join(", ")));
    QVERIFY(QFile::exists(kept));
    Detach(device);
    QTRY_VERIFY(Rows(page->Listbox1()).isEmpty());
  }

  // A phone that leaves in the middle of a copy ends it at once; the count is
  // what is on disk.
  void phoneLeavesDuringTheCopy() {
    const QList<QPair<QString, QByteArray>> files{
        {"Photos/Photo Database", NoiseDatabase(40)},
        {"Photos/Thumbs/F1067_1.ithmb", NoiseFiles().value("Thumbs/F1067_1.ithmb")}};
    const QString phone =
        SimPhone::Make(_world->home.filePath("phones"), "leaving", {"DeviceName=Leaving phone"}, files);
    auto* page = new winSelectIDevice();
    page->HelperWindowFWS::Show(true);
    const std::int32_t device = Attach(phone);
    QTRY_COMPARE(Rows(page->Listbox1()), QStringList{"Leaving phone"});
    page->Listbox1()->SetListIndex(1);
    QVERIFY(ClickToolbar("tbrNext"));
    QTRY_VERIFY(TopPageAs<winBasic>() != nullptr);
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    exporter->Options.InFlight = 1;
    exporter->AfterPhoto = [&](int photo) {
      if (photo == 2) Detach(device);
    };
    QTRY_VERIFY_WITH_TIMEOUT(TopPageAs<PhotoExporterFinishedForm>() != nullptr, 60000);
    auto* result = TopPageAs<PhotoExporterFinishedForm>();
    const QString folder = _world->Pictures() + "/Snapwick 1";
    const int written = JpegsUnder(folder);
    QVERIFY2(written >= 2 && written < 40, qPrintable(QString::number(written)));
    QCOMPARE(result->txtProgress()->Text(), QStringLiteral("Copied %1 photos in 1 albums").arg(written));
    QCOMPARE(result->txtDetail()->Text(), NotCopiedLine(40 - written, "the device was disconnected."));
  }
};

QTEST_MAIN(PhonesTest)
#include "tst_phones.moc"
