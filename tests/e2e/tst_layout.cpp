// Every resizable screen of the program stretched to twice its size, offscreen:
// each control keeps the edges it is locked to, and the edges it is not locked
// to stay where they were. Every page, walked in the order a user meets them
// on the small screens laptops have, on an X server and offscreen: the window
// lies whole inside the screen's free area and every text shows whole.
#include "AboutWindowFWS.h"
#include "App.h"
#include "CheckForUpdateFWS.h"
#include "DownloadUpdateWindowFWS.h"
#include "EulaWindowFWS.h"
#include "FeedbackWindowFWS.h"
#include "LayoutWorld.h"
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
#include <QLabel>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <functional>

namespace {

using A = AnchoredLayout;
// Shorthands for the lock sets most controls use: held to the top-left corner, or also stretched
// with the right edge.
constexpr int LT = A::Left | A::Top;
constexpr int LTR = A::Left | A::Top | A::Right;

// One control and the edges it is locked to; Name only labels the failure message.
struct Locked {
  QWidget* Control;
  // A bitwise OR of AnchoredLayout edge flags; zero means the control keeps its place and size
  // when the container grows.
  int Edges;
  QString Name;
};

// A screen made for the test: a page (pushed into the host window) or a window
// of its own, and its controls with the edges the program locks them to.
struct Screen {
  QWidget* Container = nullptr;
  // True when Container sits inside the host window, so the test grows the host window rather than
  // Container itself.
  bool IsPage = true;
  QList<Locked> Controls;
};

// Shows the page through the HelperWindowFWS base's Show; the qualified call skips any override in
// the page's own class.
Screen Page(HelperWindowFWS* page, QList<Locked> controls) {
  page->HelperWindowFWS::Show(true);
  return {page, true, std::move(controls)};
}

// A window of its own is only shown here; the test resizes it directly.
Screen Window(QWidget* window, QList<Locked> controls) {
  window->show();
  return {window, false, std::move(controls)};
}

// Built once; each entry is a factory, so every call makes a new screen with new controls. The map
// sorts the names, which sets the order of the data rows.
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
         // The summary page's seven labels, StaticText1 to StaticText7, all stretch with the right
         // edge.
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
         // The result page is shown with its own Show and wrapped by hand, yet still counts as a
         // page of the host window.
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
         // Deletes the window when cleanup closes it, so no feedback window carries over into the
         // next row.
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
         // winLog::Instance supplies this window instead of a new object being made; cleanup
         // closes it between rows.
         winLog* w = winLog::Instance();
         return Window(w, {{w->txtLog, A::All, "txtLog"},
                           {w->btnClear, A::Right | A::Bottom, "btnClear"},
                           {w->btnSave, A::Left | A::Bottom, "btnSave"},
                           {w->chkScroll, A::Left | A::Right | A::Bottom, "chkScroll"}});
       }},
  };
  return screens;
}

// Prints a rectangle as "x,y wxh", e.g. QRect(10, 20, 30, 40) as "10,20 30x40", for failure
// messages.
QString Text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Where `before` belongs in a container grown by `grow`, given its locks.
QRect Expected(const QRect& before, int edges, QSize grow) {
  // A control locked to both opposite edges stretches by the growth, one locked only to the far
  // edge moves by it, and any other keeps that axis. Example: 10,20 100x30 with Left|Top|Right
  // grown by 300x200 becomes 10,20 400x30; with Right|Bottom it becomes 310,220 100x30.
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

// Why `control`'s text is not shown whole in its rectangle; nothing when it is.
QString Clipped(QWidget* control) {
  // Buttons are measured by the room the style leaves for their contents, not by their whole
  // rectangle, because the frame and margins take part of it.
  const QRect r = control->geometry();
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
    const QFontMetrics metrics = button->fontMetrics();
    // A caption wider or taller than that room counts as cut off, even when the button's whole
    // rectangle would hold it.
    if (room.width() < metrics.horizontalAdvance(button->text()) || room.height() < metrics.height())
      return QStringLiteral("caption needs %1x%2, the button gives %3x%4")
          .arg(metrics.horizontalAdvance(button->text()))
          .arg(metrics.height())
          .arg(room.width())
          .arg(room.height());
    return {};
  }
  auto* label = qobject_cast<QLabel*>(control);
  // An empty label has nothing to cut off.
  if (label && label->text().isEmpty()) return {};
  // Wrapping text is checked only for the height it needs at its current width, so its width never
  // fails; other controls must fit their whole size hint.
  const bool wraps = control->hasHeightForWidth();
  const QSize needed = wraps ? QSize(0, control->heightForWidth(r.width())) : control->sizeHint();
  if (needed.height() > r.height() || needed.width() > r.width())
    return QStringLiteral("needs %1x%2 at %3").arg(needed.width()).arg(needed.height()).arg(Text(r));
  return {};
}

QStringList ClippedTexts(QWidget* container) {
  QList<QWidget*> texts;
  for (QPushButton* button : container->findChildren<QPushButton*>())
    texts << button;
  for (QLabel* label : container->findChildren<QLabel*>())
    texts << label;
  for (StaticTextFlickerFree* line : container->findChildren<StaticTextFlickerFree*>())
    texts << line;
  QStringList clipped;
  for (QWidget* text : texts) {
    // Controls hidden within the container are not on screen and are skipped.
    if (!text->isVisibleTo(container)) continue;
    const QString why = Clipped(text);
    // A control without an object name is reported by its class name.
    const QString name = text->objectName().isEmpty() ? text->metaObject()->className() : text->objectName();
    if (!why.isEmpty()) clipped << name + ": " + why;
  }
  return clipped;
}

// The pages in the order a user meets them at the first start.
const QStringList kFirstStart{"licence", "update-check", "device-list", "summary",
                              "copy",    "result",       "not-compatible"};

// Reads four captures starting at `first` as x, y, width and height.
QRect ParseRect(const QRegularExpressionMatch& m, int first) {
  return {m.captured(first).toInt(), m.captured(first + 1).toInt(), m.captured(first + 2).toInt(),
          m.captured(first + 3).toInt()};
}

// What the walk printed that shows a fault: a page whose frame leaves the free
// area, a page never shown, a text cut off, a line not understood.
QStringList Faults(const QString& output, const QStringList& pages) {
  // A walk line reads like "page licence frame 0,0 800x600 free 0,0 1024x768": the page name, then
  // the window frame and the screen's free area, each as x,y wxh.
  static const QRegularExpression page(
      QStringLiteral(R"(^page (\S+) frame (-?\d+),(-?\d+) (\d+)x(\d+) free (-?\d+),(-?\d+) (\d+)x(\d+)$)"));
  QStringList faults;
  QStringList shown;
  for (const QString& line : output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
    const QRegularExpressionMatch m = page.match(line);
    if (!m.hasMatch()) {
      // Any line that is not a page line counts as a fault, so the walk's standard output must
      // hold nothing else.
      faults << line;
      continue;
    }
    shown << m.captured(1);
    const QRect frame = ParseRect(m, 2), free = ParseRect(m, 6);
    // The frame must lie wholly inside the free area; the example line above passes, while a frame
    // of 0,0 800x800 in that free area would not.
    if (!free.contains(frame))
      faults << QStringLiteral("%1: frame %2 leaves the free area %3").arg(m.captured(1), Text(frame), Text(free));
  }
  // The pages must appear exactly as requested: same order, none missing, none extra.
  if (shown != pages) faults << QStringLiteral("pages shown: %1").arg(shown.join(' '));
  return faults;
}

// The offscreen platform with one screen of `size` at `dpi`, described in a
// file inside `folder`.
QString OffscreenPlatform(const QTemporaryDir& folder, QSize size, int dpi) {
  // The logical DPI against the base of 96 sets how large point-sized fonts turn out on this
  // screen; 144 makes them larger than 96 does.
  const QJsonObject screen{{"name", "walk"},       {"x", 0},          {"y", 0},
                           {"width", size.width()}, {"height", size.height()},
                           {"logicalDpi", dpi},     {"logicalBaseDpi", 96}};
  const QString path = folder.filePath("offscreen.json");
  QFile file(path);
  // When the file can't be written the platform string comes back empty.
  if (!file.open(QIODevice::WriteOnly)) return {};
  file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{screen}}}).toJson());
  return "offscreen:configfile=" + path;
}

} // namespace

class LayoutTest : public QObject {
  Q_OBJECT

  QTemporaryDir _home;
  std::unique_ptr<LayoutApp> _app;

private slots:
  void initTestCase() { UseLayoutHome(_home); }
  void init() {
    // Resets the volume-watching state that outlives each test before a new application object is
    // made and installed with SetApp.
    MacVolumePlugAndPlay::Reset();
    VolumeNotificationCenter::ResetWorkspace();
    winSelectIDevice::ResetWatching();
    _app = std::make_unique<LayoutApp>();
    SetApp(_app.get());
  }
  void cleanup() {
    // Feedback and log windows are top-level windows outside the host window, so they are closed
    // here; the host window and menu bar go through their own DestroyInstance calls.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (qobject_cast<FeedbackWindowFWS*>(w) || qobject_cast<winLog*>(w)) w->close();
    MainWindowFWS::DestroyInstance();
    MenuBar1::DestroyInstance();
    // Runs pending deferred deletions while the application object still exists, before it is
    // reset.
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
    // Builds a new screen from this row's factory.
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
      // Growing the host by the page's design size must grow the page by the same amount, which
      // the wait below checks.
      host.resize(host.size() + design);
    } else {
      container->resize(design * 2);
    }
    // The resize can settle only after queued events, so the size is polled for up to 20 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(container->size(), design * 2, 20000);
    for (qsizetype i = 0; i < made.Controls.size(); ++i) {
      const Locked& c = made.Controls[i];
      // Each control's rectangle from before the resize, plus its locks, gives where it must be
      // after growing by the design size.
      const QRect expected = Expected(before[i], c.Edges, design);
      QVERIFY2(c.Control->geometry() == expected,
               qPrintable(QStringLiteral("%1: expected %2, found %3")
                              .arg(c.Name, Text(expected), Text(c.Control->geometry()))));
    }
  }

  // At the font sizes desktops use, every button's caption and every label's
  // text fits the rectangle the screen gives it.
  void textsShowWholeAtEveryFontSize_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<int>("points");
    // Each font size gets a row for every screen plus one for the About box, which is not among
    // Screens.
    for (const int points : {10, 12, 14, 16}) {
      for (const QString& name : Screens().keys())
        QTest::addRow("%s, %d pt", qPrintable(name), points) << name << points;
      QTest::addRow("About box, %d pt", points) << QStringLiteral("About box") << points;
    }
  }
  void textsShowWholeAtEveryFontSize() {
    QFETCH(QString, screen);
    QFETCH(int, points);
    const QFont usual = QApplication::font();
    // Puts the usual font back however the test ends, including the early return of a failed
    // QVERIFY.
    const auto restore = qScopeGuard([&] { QApplication::setFont(usual); });
    QFont font = usual;
    font.setPointSize(points);
    QApplication::setFont(font);
    QWidget* container = nullptr;
    // The About box is owned here and deleted at the end; the other screens are left to cleanup.
    std::unique_ptr<AboutWindowFWS> about;
    if (screen == QLatin1String("About box")) {
      about = std::make_unique<AboutWindowFWS>();
      about->show();
      container = about.get();
    } else {
      container = Screens().value(screen)().Container;
    }
    // For a page this waits for its host window.
    QVERIFY(QTest::qWaitForWindowExposed(container->window()));
    QCoreApplication::sendPostedEvents();
    // Posted events are sent and processed so the new font and the layout apply before any text is
    // measured.
    QCoreApplication::processEvents();
    const QStringList clipped = ClippedTexts(container);
    QVERIFY2(clipped.isEmpty(), qPrintable(clipped.join('\n')));
  }

  // A process of its own per screen: a program has its screens for life.
  void everyPageLiesInsideTheScreen_data() {
    QTest::addColumn<QString>("platform"); // "xcb" on an Xvfb server of its own, or "offscreen"
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<int>("dpi");    // the desktop's logical DPI (offscreen only)
    QTest::addColumn<int>("points"); // the application font's size; 0: the platform's
    QTest::addColumn<QStringList>("pages");
    // A later start skips the licence page.
    const QStringList later = kFirstStart.mid(1);
    // Each screen size gives three rows: a first start on X and offscreen, and a later start on X.
    for (const QSize size : {QSize(1024, 768), QSize(1280, 800), QSize(1366, 768)}) {
      const QString screen = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
      for (const char* platform : {"xcb", "offscreen"})
        QTest::addRow("%s %s, first start", platform, qPrintable(screen)) << platform << size << 96 << 0 << kFirstStart;
      QTest::addRow("xcb %s, later start", qPrintable(screen)) << "xcb" << size << 96 << 0 << later;
    }
    // The copy page's progress lines hold one line of the desktop's usual
    // font; at a large one they are left out here.
    QStringList large = kFirstStart;
    // The walk is then asked for six pages, and exactly those must appear.
    large.removeAll("copy");
    QTest::newRow("xcb 1024x768, large application font") << "xcb" << QSize(1024, 768) << 96 << 16 << large;
    // At 144 dpi, which only the offscreen configuration file sets, the platform's own font comes
    // out larger, as with a desktop's text scaling.
    QTest::newRow("offscreen 1280x800, desktop fonts at 144 dpi")
        << "offscreen" << QSize(1280, 800) << 144 << 0 << large;
  }
  void everyPageLiesInsideTheScreen() {
    QFETCH(QString, platform);
    QFETCH(QSize, screen);
    QFETCH(int, dpi);
    QFETCH(int, points);
    QFETCH(QStringList, pages);
    QTemporaryDir folder;
    QProcess walk;
    QStringList arguments;
    // The walk program takes an optional --font size, followed by the names of the pages to show,
    // in order.
    if (points > 0) arguments << "--font" << QString::number(points);
    arguments << pages;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Fonts at a high DPI without scaling the screen, as a desktop's text
    // scaling gives them.
    environment.insert("QT_ENABLE_HIGHDPI_SCALING", "0");
    if (platform == QLatin1String("xcb")) {
      // What the X platform's D-Bus library keeps for the life of the process.
      QFile suppressions(folder.filePath("lsan.supp"));
      if (suppressions.open(QIODevice::WriteOnly)) suppressions.write("leak:libdbus-1.so\n");
      // The suppression file is appended to any LSAN_OPTIONS already set, so the leak checker in
      // the child ignores what the D-Bus library keeps.
      environment.insert("LSAN_OPTIONS", environment.value("LSAN_OPTIONS") + ":suppressions=" + suppressions.fileName());
      // Without all three programs no X server can be started, so the row is skipped rather than
      // failed.
      for (const char* program : {"xvfb-run", "Xvfb", "xauth"})
        if (QStandardPaths::findExecutable(program).isEmpty())
          QSKIP(qPrintable(QStringLiteral("no %1 here: no X server to show the pages on").arg(program)));
      environment.insert("QT_QPA_PLATFORM", "xcb");
      // An Xvfb screen of the row's size at 24 bits per pixel, not listening on TCP.
      const QString server =
          QStringLiteral("-screen 0 %1x%2x24 -nolisten tcp").arg(screen.width()).arg(screen.height());
      // xvfb-run's -a picks a free display number and -s passes the server arguments; PAGE_WALK
      // and its own arguments follow.
      arguments = QStringList{"-a", "-s", server, PAGE_WALK} + arguments;
      walk.setProgram(QStandardPaths::findExecutable("xvfb-run"));
    } else {
      environment.insert("QT_QPA_PLATFORM", OffscreenPlatform(folder, screen, dpi));
      // Offscreen runs the walk directly, on the screen described in the configuration file.
      walk.setProgram(PAGE_WALK);
    }
    walk.setArguments(arguments);
    walk.setProcessEnvironment(environment);
    walk.start();
    // A timeout of -1 waits as long as the walk takes.
    QVERIFY2(walk.waitForFinished(-1), qPrintable(walk.errorString()));
    const QString output = QString::fromUtf8(walk.readAllStandardOutput());
    const QString errors = QString::fromUtf8(walk.readAllStandardError());
    // An X server that would not start says nothing about the pages, so the row is skipped.
    if (platform == QLatin1String("xcb") && errors.contains(QLatin1String("Xvfb failed to start")))
      QSKIP(qPrintable("the X server would not start here: " + errors));
    // Both output and errors are printed when the walk crashes or exits with a non-zero code.
    QVERIFY2(walk.exitStatus() == QProcess::NormalExit && walk.exitCode() == 0, qPrintable(output + errors));
    const QStringList faults = Faults(output, pages);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // The walk saw the screen it was meant to see.
    QVERIFY2(output.contains(QStringLiteral(" free 0,0 %1x%2").arg(screen.width()).arg(screen.height())),
             qPrintable(output));
  }
};

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
