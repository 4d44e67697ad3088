// Every resizable screen of the program stretched to twice its size, offscreen:
// each control keeps the edges it is locked to, and the edges it is not locked
// to stay where they were.
#include "App.h"
#include "CheckForUpdateFWS.h"
#include "DownloadUpdateWindowFWS.h"
#include "EulaWindowFWS.h"
#include "FeedbackWindowFWS.h"
#include "MacVolumePlugAndPlay.h"
#include "MainWindowFWS.h"
#include "MenuBar1.h"
#include "MouseLabel.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "ProgressWheel.h"
#include "PushButtonCrossPlatform.h"
#include "Settings.h"
#include "StaticTextFlickerFree.h"
#include "UpdateAvailiableWindowFWS.h"
#include "VolumeNotificationCenter.h"
#include "iDeviceSourceList.h"
#include "winBasic.h"
#include "winLog.h"
#include "winNotCompatible.h"
#include "winSelectIDevice.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <functional>

namespace {

using A = AnchoredLayout;
constexpr int LT = A::Left | A::Top;
constexpr int LTR = A::Left | A::Top | A::Right;

class LayoutApp : public App {
public:
  FolderItem ExecutableFile() const override { return FolderItem(QStringLiteral("/opt/snapwick/Snapwick")); }
  void ExitEventLoop(int) override {}
  void MsgBox(const QString&) override {}
  void Quit() override {}
};

struct Locked {
  QWidget* Control;
  int Edges;
  QString Name;
};

// A screen made for the test: a page (pushed into the host window) or a window
// of its own, and its controls with the edges the program locks them to.
struct Screen {
  QWidget* Container = nullptr;
  bool IsPage = true;
  QList<Locked> Controls;
};

Screen Page(HelperWindowFWS* page, QList<Locked> controls) {
  page->HelperWindowFWS::Show(true);
  return {page, true, std::move(controls)};
}

Screen Window(QWidget* window, QList<Locked> controls) {
  window->show();
  return {window, false, std::move(controls)};
}

const QMap<QString, std::function<Screen()>>& Screens() {
  static const QMap<QString, std::function<Screen()>> screens{
      {"agreement page",
       [] {
         auto* p = new EulaWindowFWS();
         return Page(p, {{p->txtEula(), A::All, "txtEula"},
                         {p->btnCancel(), A::Left | A::Bottom, "btnCancel"},
                         {p->btnOk(), A::Right | A::Bottom, "btnOk"},
                         {p->canPicture(), 0, "canPicture"}});
       }},
      {"update-check page",
       [] {
         auto* p = new CheckForUpdateFWS();
         return Page(p, {{p->Canvas2, LT, "Canvas2"},
                         {p->StaticText1, LT, "StaticText1"},
                         {p->ProgressBar1, LT, "ProgressBar1"},
                         {p->ProgressWheel1, LT, "ProgressWheel1"}});
       }},
      {"update-offer page",
       [] {
         auto* p = new UpdateAvailiableWindowFWS(true, "10.3", "Better.", "https://127.0.0.1:9/x.deb", false);
         return Page(p, {{p->Canvas2, LT, "Canvas2"},
                         {p->txtHeadline, LTR, "txtHeadline"},
                         {p->txtNewVersion, LTR, "txtNewVersion"},
                         {p->txtCurrentVersion, LTR, "txtCurrentVersion"},
                         {p->txtFreeOrPaid, LTR, "txtFreeOrPaid"},
                         {p->StaticText4, LTR, "StaticText4"},
                         {p->txtDescription, A::All, "txtDescription"},
                         {p->btnSkip, A::Left | A::Bottom, "btnSkip"},
                         {p->btnDownload, A::Right | A::Bottom, "btnDownload"}});
       }},
      {"download page",
       [] {
         auto* p = new DownloadUpdateWindowFWS("https://127.0.0.1:9/x.deb", false);
         return Page(p, {{p->Canvas3, LT, "Canvas3"},
                         {p->StaticText1, LT, "StaticText1"},
                         {p->ProgressBar1, LT, "ProgressBar1"},
                         {p->PushButton1, LT, "PushButton1"},
                         {p->btnBack, LT, "btnBack"}});
       }},
      {"device selection page",
       [] {
         auto* p = new winSelectIDevice();
         return Page(p, {{p->Listbox1(), A::All, "Listbox1"}});
       }},
      {"summary page",
       [] {
         auto* p = new winBasic();
         QList<Locked> labels;
         for (int i = 1; i <= 7; ++i)
           labels << Locked{p->StaticText(i), LTR, QStringLiteral("StaticText%1").arg(i)};
         return Page(p, labels);
       }},
      {"export page",
       [] {
         auto* p = new PhotoExporterForm({}, FolderItem(QDir::tempPath()));
         return Page(p, {{p->txt1(), LTR, "txt1"}, {p->txt2(), LTR, "txt2"}, {p->txt3(), LTR, "txt3"}});
       }},
      {"result page",
       [] {
         auto* p =
             new PhotoExporterFinishedForm("Copied 4 photos in 2 albums", FolderItem(QDir::tempPath()),
                                           "2 photos were not copied: the copy was stopped before the end.");
         p->Show();
         return Screen{p, true, {{p->txtProgress(), LTR, "txtProgress"}, {p->txtDetail(), LTR, "txtDetail"}}};
       }},
      {"incompatibility page",
       [] {
         auto* p = new winNotCompatible("iTunes", "10.2", "11.0");
         return Page(p, {{p->StaticText1(), A::All, "StaticText1"}});
       }},
      {"feedback window",
       [] {
         auto* w = new FeedbackWindowFWS();
         w->setAttribute(Qt::WA_DeleteOnClose);
         return Window(w, {{w->txtMessage, A::Left | A::Right, "txtMessage"},
                           {w->canPicture, A::Left, "canPicture"},
                           {w->StaticText1, A::Bottom, "StaticText1"},
                           {w->txtEmail, A::Left | A::Right | A::Bottom, "txtEmail"},
                           {w->StaticText2, A::Bottom, "StaticText2"},
                           {w->txtComment, A::Bottom, "txtComment"},
                           {w->ProgressWheel1, A::Right | A::Bottom, "ProgressWheel1"},
                           {w->btnLater, A::Right | A::Bottom, "btnLater"},
                           {w->btnSubmit, A::Right | A::Bottom, "btnSubmit"}});
       }},
      {"log window",
       [] {
         winLog* w = winLog::Instance();
         return Window(w, {{w->txtLog, A::All, "txtLog"},
                           {w->btnClear, A::Right | A::Bottom, "btnClear"},
                           {w->btnSave, A::Left | A::Bottom, "btnSave"},
                           {w->chkScroll, A::Left | A::Right | A::Bottom, "chkScroll"}});
       }},
  };
  return screens;
}

QString Text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where `before` belongs in a container grown by `grow`, given its locks.
QRect Expected(const QRect& before, int edges, QSize grow) {
  QRect r = before;
  if ((edges & A::Right) && (edges & A::Left))
    r.setWidth(r.width() + grow.width());
  else if (edges & A::Right)
    r.translate(grow.width(), 0);
  if ((edges & A::Bottom) && (edges & A::Top))
    r.setHeight(r.height() + grow.height());
  else if (edges & A::Bottom)
    r.translate(0, grow.height());
  return r;
}

} // namespace

class LayoutTest : public QObject {
  Q_OBJECT

  QTemporaryDir _home;
  std::unique_ptr<LayoutApp> _app;

private slots:
  void initTestCase() {
    qputenv("HOME", QFile::encodeName(_home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(_home.filePath(".config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(_home.filePath(".local/share")));
    Settings::SetFilePath(_home.filePath(".config/Snapwick/Snapwick.ini"));
    VolumeNotificationCenter::SetVolumeSource(
        []() -> std::optional<QList<VolumeInfo>> { return QList<VolumeInfo>{}; });
  }
  void init() {
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::ResetWorkspace();
    winSelectIDevice::ResetWatching();
    _app = std::make_unique<LayoutApp>();
    SetApp(_app.get());
  }
  void cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<FeedbackWindowFWS*>(w) || qobject_cast<winLog*>(w)) w->close();
    MainWindowFWS::DestroyInstance();
    MenuBar1::DestroyInstance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    SetApp(nullptr);
    _app.reset();
  }
  void cleanupTestCase() { VolumeNotificationCenter::SetVolumeSource(nullptr); }

  void controlsKeepTheirLockedEdges_data() {
    QTest::addColumn<QString>("screen");
    for (const QString& name : Screens().keys())
      QTest::newRow(qPrintable(name)) << name;
  }
  void controlsKeepTheirLockedEdges() {
    QFETCH(QString, screen);
    const Screen made = Screens().value(screen)();
    QWidget* container = made.Container;
    const QSize design = container->size();
    // Buttons take their own height when they first appear; only then is the design complete.
    QCoreApplication::processEvents();
    QList<QRect> before;
    for (const Locked& c : made.Controls)
      before << c.Control->geometry();
    if (made.IsPage) {
      // As the user drags the host window's corner.
      MainWindowFWS& host = MainWindowFWS::Instance();
      host.resize(host.size() + design);
    } else {
      container->resize(design * 2);
    }
    QTRY_COMPARE_WITH_TIMEOUT(container->size(), design * 2, 20000);
    for (qsizetype i = 0; i < made.Controls.size(); ++i) {
      const Locked& c = made.Controls[i];
      const QRect expected = Expected(before[i], c.Edges, design);
      QVERIFY2(c.Control->geometry() == expected,
               qPrintable(QStringLiteral("%1: expected %2, found %3")
                              .arg(c.Name, Text(expected), Text(c.Control->geometry()))));
    }
  }
};

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
