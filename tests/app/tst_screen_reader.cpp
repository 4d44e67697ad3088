// What a screen reader learns of the texts the program paints itself: the
// copy page's lines, the result page's text and the device rows. It reads
// them through the same accessibility interfaces as the standard buttons and
// boxes, and hears of every change, as it does of a label's. The platform's
// accessibility is switched on as a screen reader would switch it on, and
// what the program tells it is recorded.
#include "ExportHelpers.h"
#include "iDeviceSourceList.h"

#include <AppPictures.h>
#include <QAccessible>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qplatformaccessibility.h>
#include <qpa/qplatformintegration.h>

using namespace PhotoDbFixture;

namespace {

// What the program told assistive technology: a line's name changed (and
// what it was then), or rows of a list's data changed.
struct Told {
  QPointer<QObject> Object;
  QAccessible::Event Type;
  QString Name;
  int FirstRow = -1;
  int LastRow = -1;
};
QList<Told> gTold;

void Record(QAccessibleEvent* event) {
  Told told{event->object(), event->type(), {}, -1, -1};
  if (event->type() == QAccessible::NameChanged && qobject_cast<StaticTextFlickerFree*>(event->object()))
    told.Name = QAccessible::queryAccessibleInterface(event->object())->text(QAccessible::Name);
  if (event->type() == QAccessible::TableModelChanged) {
    const auto* change = static_cast<QAccessibleTableModelChangeEvent*>(event);
    if (change->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) return;
    told.FirstRow = change->firstRow();
    told.LastRow = change->lastRow();
  }
  gTold << told;
}

bool NameChangeTold(QObject* object, const QString& name) {
  return std::any_of(gTold.cbegin(), gTold.cend(), [object, &name](const Told& told) {
    return told.Object == object && told.Type == QAccessible::NameChanged && told.Name == name;
  });
}

bool RowChangeTold(QObject* list, int row) {
  return std::any_of(gTold.cbegin(), gTold.cend(), [list, row](const Told& told) {
    return told.Object == list && told.Type == QAccessible::TableModelChanged && told.FirstRow <= row &&
           row <= told.LastRow;
  });
}

// What a screen reader reads of `line`: its role and its name.
QString Read(QObject* line) {
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(line);
  if (!read) return QStringLiteral("<nothing>");
  if (read->role() != QAccessible::StaticText) return QStringLiteral("<not a static text>");
  return read->text(QAccessible::Name);
}

// The device rows as a screen reader reads them, header first.
QStringList ReadRows(iDeviceSourceList& list) {
  QStringList rows;
  QAccessibleInterface* read = QAccessible::queryAccessibleInterface(&list);
  if (!read) return {QStringLiteral("<nothing>")};
  for (int child = 0; child < read->childCount(); ++child)
    if (QAccessibleInterface* row = read->child(child); row && row->role() == QAccessible::ListItem)
      rows << row->text(QAccessible::Name);
  return rows;
}

} // namespace

class ScreenReaderTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;

private slots:
  void initTestCase() {
    QAccessible::installUpdateHandler(Record);
    QPlatformAccessibility* platform = QGuiApplicationPrivate::platformIntegration()->accessibility();
    if (!platform) QSKIP("this platform has no accessibility");
    platform->setActive(true);
    QVERIFY(QAccessible::isActive());
  }
  void init() {
    _world = std::make_unique<PagesWorld>();
    gTold.clear();
  }
  void cleanup() { _world.reset(); }

  // Each line of a copy stopped after its first photo, while it copies and on
  // its result page: read as the text it shows, every text it showed told.
  void pageLinesAreRead_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("line");
    QTest::newRow("copy page, the photo line") << "copy" << 1;
    QTest::newRow("copy page, the album line") << "copy" << 2;
    QTest::newRow("copy page, the whole run's line") << "copy" << 3;
    QTest::newRow("result page, the result") << "result" << 1;
    QTest::newRow("result page, what went wrong") << "result" << 2;
  }
  void pageLinesAreRead() {
    QFETCH(QString, page);
    QFETCH(int, line);
    ShowSummary(_world->AddVolume("Pod", NoiseDatabase(4, 2), NoiseFiles()));
    QVERIFY(ClickToolbar("tbrHardDrive"));
    auto* exporter = TopPageAs<PhotoExporterForm>();
    QVERIFY(exporter);
    exporter->Options.InFlight = 1;
    const QList<StaticTextFlickerFree*> lines{exporter->txt1(), exporter->txt2(), exporter->txt3()};
    QString shown, read;
    bool told = false;
    exporter->AfterPhoto = [&](int photo) {
      if (photo != 1) return;
      StaticTextFlickerFree* looked = lines[line - 1];
      shown = looked->Text();
      read = Read(looked);
      told = NameChangeTold(looked, shown);
      // Twice: a first click close to "Copy To Hard Drive" counts as its double click.
      ClickToolbar("tbrStop"), ClickToolbar("tbrStop");
    };
    PhotoExporterFinishedForm* result = WaitForResult();
    QVERIFY(result);
    if (page == QLatin1String("result")) {
      StaticTextFlickerFree* looked = line == 1 ? result->txtProgress() : result->txtDetail();
      shown = looked->Text();
      read = Read(looked);
      told = NameChangeTold(looked, shown);
    }
    QVERIFY2(!shown.isEmpty() && shown != QLatin1String("Progress"), qPrintable(shown));
    QCOMPARE(read, shown);
    QVERIFY(told);
  }

  // Each device row read by the name it shows and what stands beside it (the
  // folder that tells two volumes of one name apart); a row whose text changes
  // as other rows come and go is told.
  void deviceRowsAreRead_data() {
    QTest::addColumn<QStringList>("mounted"); // name=mount folder, listed in this order
    QTest::addColumn<QString>("removed");     // the mount folder that goes then; none: none goes
    QTest::addColumn<QStringList>("read");    // the rows read then, header first
    QTest::addColumn<int>("changed");         // the row whose text changed last; 0: none
    QTest::newRow("one volume") << QStringList{"IPOD=/media/ann/IPOD"} << QString()
                                << QStringList{"SELECT DEVICE", "IPOD"} << 0;
    QTest::newRow("two volumes of different names")
        << QStringList{"IPOD=/media/ann/IPOD", "Nano=/media/ann/Nano"} << QString()
        << QStringList{"SELECT DEVICE", "IPOD", "Nano"} << 0;
    QTest::newRow("a second volume of the same name")
        << QStringList{"IPOD=/media/ann/IPOD", "IPOD=/run/media/ann/IPOD"} << QString()
        << QStringList{"SELECT DEVICE", "IPOD, /media/ann", "IPOD, /run/media/ann"} << 1;
    QTest::newRow("the second of the same name goes")
        << QStringList{"IPOD=/media/ann/IPOD", "IPOD=/run/media/ann/IPOD"} << "/run/media/ann/IPOD"
        << QStringList{"SELECT DEVICE", "IPOD"} << 1;
  }
  void deviceRowsAreRead() {
    QFETCH(QStringList, mounted);
    QFETCH(QString, removed);
    QFETCH(QStringList, read);
    QFETCH(int, changed);
    iDeviceSourceList list;
    list.resize(326, 200);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (const QString& volume : mounted) {
      gTold.clear();
      const QString folder = volume.section('=', 1);
      list.AddDevice(volume.section('=', 0, 0), AppPictures::DeviceIcon("ipod1"), folder, folder);
    }
    if (!removed.isEmpty()) {
      gTold.clear();
      list.RemoveDevice(removed);
    }
    QCOMPARE(ReadRows(list), read);
    if (changed > 0) QVERIFY(RowChangeTold(&list, changed));
  }
};

QTEST_MAIN(ScreenReaderTest)
#include "tst_screen_reader.moc"
