// Shows the program's pages one after another in the host window, as a user
// meets them, on whatever screen the platform gives, and prints for each page
// where the window's frame lies, the screen's free area, and every text of
// the page that is not shown whole:
//   page <name> frame <x>,<y> <w>x<h> free <x>,<y> <w>x<h>
//   cut <name> <control>: <why>
// Arguments: the page names in order (see MakePage); "--font <points>" first
// sets the application's font. With SNAPWICK_SCREENSHOTS naming a folder, a
// picture of the whole screen per page goes there.
#include "CheckForUpdateFWS.h"
#include "EulaWindowFWS.h"
#include "LayoutWorld.h"
#include "MainWindowFWS.h"
#include "MenuBar1.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "StaticTextFlickerFree.h"
#include "winBasic.h"
#include "winNotCompatible.h"
#include "winSelectIDevice.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <cstdio>

namespace {

QString Text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

void Print(const QString& line) {
  std::printf("%s\n", qPrintable(line));
  std::fflush(stdout);
}

MainWindowFWS& Host() {
  return MainWindowFWS::Instance();
}

HelperWindowFWS* MakePage(const QString& name, const QString& folder) {
  if (name == QLatin1String("licence")) return new EulaWindowFWS();
  if (name == QLatin1String("update-check")) return new CheckForUpdateFWS();
  if (name == QLatin1String("device-list")) return new winSelectIDevice();
  if (name == QLatin1String("summary")) return new winBasic();
  if (name == QLatin1String("copy")) return new PhotoExporterForm({}, FolderItem(folder));
  if (name == QLatin1String("not-compatible")) return new winNotCompatible("iPhone", "4.3", "5.0");
  return nullptr;
}

// The result page is the one the copy brought, or one of its own.
HelperWindowFWS* ShowPage(const QString& name, const QString& folder) {
  if (name == QLatin1String("result")) {
    if (auto* brought = qobject_cast<PhotoExporterFinishedForm*>(Host().TopPage())) return brought;
    auto* page = new PhotoExporterFinishedForm(
        "Copied 4 photos in 2 albums", FolderItem(folder),
        "2 photos could not be copied: they could not be read (see the log).\n"
        "1 photo was not copied: the copy was stopped before the end.");
    page->Show();
    return page;
  }
  HelperWindowFWS* page = MakePage(name, folder);
  if (page) page->HelperWindowFWS::Show(true);
  return page;
}

// Why `control` does not show its whole text on `page`; nothing when it does.
QString Cut(QWidget* control, HelperWindowFWS* page) {
  const int needed = control->heightForWidth(control->width());
  if (control->height() < needed)
    return QStringLiteral("%1 px high, its text needs %2").arg(control->height()).arg(needed);
  const QRect onPage(control->mapTo(page, QPoint(0, 0)), control->size());
  if (!page->rect().contains(onPage))
    return QStringLiteral("lies at %1 on a page of %2").arg(Text(onPage), Text(page->rect()));
  const QRect inArea(page->mapTo(Host().PageArea(), onPage.topLeft()), control->size());
  if (!Host().PageArea()->rect().contains(inArea))
    return QStringLiteral("lies at %1 in a window area of %2").arg(Text(inArea), Text(Host().PageArea()->rect()));
  return {};
}

void PrintCuts(const QString& name, HelperWindowFWS* page) {
  QList<QWidget*> texts;
  for (QLabel* label : page->findChildren<QLabel*>())
    if (label->wordWrap()) texts << label;
  for (StaticTextFlickerFree* line : page->findChildren<StaticTextFlickerFree*>())
    texts << line;
  for (QWidget* text : texts) {
    if (!text->isVisibleTo(page)) continue;
    const QString why = Cut(text, page);
    const QString control = text->objectName().isEmpty() ? text->metaObject()->className() : text->objectName();
    if (!why.isEmpty()) Print(QStringLiteral("cut %1 %2: %3").arg(name, control, why));
  }
}

// The window system holds the window where the program put it, and the page
// has laid itself out (its own room asked for through the event loop) and
// been given that room.
bool Settled() {
  QWindow* window = Host().windowHandle();
  const QWidget* area = Host().PageArea();
  const HelperWindowFWS* top = Host().TopPage();
  // The page has its room too: a page's growth for its texts comes through
  // the event loop after the window system placed the window, and a busy X
  // server reports the sizes asked for before the page's on their own, the
  // window and the area agreeing on each.
  const bool pageFits =
      !top || ((top->IsLocked() ? top->geometry() == area->rect() : area->rect().contains(top->geometry())) &&
               area->width() >= top->minimumWidth() && area->height() >= top->minimumHeight());
  return window && window->isExposed() && window->geometry() == Host().geometry() && !area->size().isEmpty() &&
         pageFits;
}

void Screenshot(const QString& name) {
  const QString folder = qEnvironmentVariable("SNAPWICK_SCREENSHOTS");
  if (folder.isEmpty()) return;
  QDir().mkpath(folder);
  const QScreen* screen = Host().screen();
  const QString size = QStringLiteral("%1x%2").arg(screen->size().width()).arg(screen->size().height());
  const QString platform = QGuiApplication::platformName();
  Host().screen()->grabWindow(0).save(folder + QStringLiteral("/walk-%1-%2-%3.png").arg(platform, size, name));
}

} // namespace

int main(int argc, char** argv) {
  QApplication qapp(argc, argv);
  QStringList pages = QCoreApplication::arguments().mid(1);
  if (pages.size() >= 2 && pages[0] == QLatin1String("--font")) {
    QFont font = QApplication::font();
    font.setPointSize(pages[1].toInt());
    QApplication::setFont(font);
    pages = pages.mid(2);
  }
  QTemporaryDir home;
  UseLayoutHome(home);
  LayoutApp app;
  SetApp(&app);
  // As the program's own: a menu bar above every page.
  QMenuBar* bar = MenuBar1::Instance();
  bar->addMenu(QStringLiteral("Help"));
  Host().SetMenuBarFWS(bar);
  // As desktops' window managers place a new window: centred at the size it
  // has when it first shows, before any page came.
  const QRect free = Host().screen()->availableGeometry();
  Host().move(free.center() - Host().frameGeometry().center() + Host().pos());
  int status = 0;
  for (const QString& name : pages) {
    HelperWindowFWS* page = ShowPage(name, home.filePath("Pictures/Snapwick 1"));
    if (!page) {
      Print(QStringLiteral("unknown page %1").arg(name));
      status = 2;
      continue;
    }
    // The frame as the program placed it, before a page that follows by
    // itself (the copy's result) could take the window.
    const QRect frame = Host().frameGeometry();
    // Room a page asks for after its push comes through posted events.
    QCoreApplication::sendPostedEvents();
    if (Host().TopPage() == page && !QTest::qWaitFor(Settled, 60000))
      Print(QStringLiteral("unsettled %1 at %2, the window system has %3")
                .arg(name, Text(Host().geometry()), Text(Host().windowHandle()->geometry())));
    Print(QStringLiteral("page %1 frame %2 free %3")
              .arg(name, Text(Host().TopPage() == page ? Host().frameGeometry() : frame),
                   Text(Host().screen()->availableGeometry())));
    PrintCuts(name, page);
    Screenshot(name);
  }
  MainWindowFWS::DestroyInstance();
  MenuBar1::DestroyInstance();
  SetApp(nullptr);
  return status;
}
