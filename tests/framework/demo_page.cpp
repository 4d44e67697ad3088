// Shows a page with a toolbar of the program's shape (left button, flexible
// space, right button), a progress label and a button, and saves a screenshot
// of the host window to the path given: framework_demo_page out.png

#include "AppServices.h"
#include "MainWindowFWS.h"
#include "PushButtonCrossPlatform.h"
#include "StaticTextFlickerFree.h"

#include <QApplication>
#include <QPainter>
#include <QPolygon>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>
#include <cstdio>

namespace {

// Draws a 32×32 arrow on white; the left-pointing shape mirrors the right one about x = 16 (6↔26,
// 18↔14, 28↔4).
std::shared_ptr<Picture> Arrow(bool right) {
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  p.setBrush(QColor(40, 110, 200));
  p.setPen(Qt::NoPen);
  const QPolygon shape = right ? QPolygon({QPoint(6, 10), QPoint(18, 10), QPoint(18, 4), QPoint(28, 16),
                                           QPoint(18, 28), QPoint(18, 22), QPoint(6, 22)})
                               : QPolygon({QPoint(26, 10), QPoint(14, 10), QPoint(14, 4), QPoint(4, 16),
                                           QPoint(14, 28), QPoint(14, 22), QPoint(26, 22)});
  p.drawPolygon(shape);
  return std::make_shared<Picture>(image);
}

// The two buttons are members, so they can be reached by name after being appended; the flexible
// space between them pushes Next to the far side.
class DemoToolbar : public Toolbar {
public:
  DemoToolbar() {
    tbrBack->SetCaption(QStringLiteral("Back"));
    tbrBack->SetIcon(Arrow(false));
    tbrNext->SetCaption(QStringLiteral("Next"));
    tbrNext->SetIcon(Arrow(true));
    Append(tbrBack);
    Append(std::make_shared<ToolItem>(QStringLiteral("flexible"), ToolItem::FlexibleSpace));
    Append(tbrNext);
  }
  std::shared_ptr<ToolItem> tbrBack = std::make_shared<ToolItem>(QStringLiteral("tbrBack"));
  std::shared_ptr<ToolItem> tbrNext = std::make_shared<ToolItem>(QStringLiteral("tbrNext"));
};

class DemoPage : public HelperWindowFWS {
public:
  DemoPage() {
    resize(500, 300);
    auto* label = new StaticTextFlickerFree(this);
    label->move(20, 40);
    label->SetText(QStringLiteral("Copying photo 12 of 340 from album Summer"));
    auto* button = new PushButtonCrossPlatform(QStringLiteral("Agree"), this);
    button->setGeometry(390, 254, 90, 26);
  }
  // Builds a new toolbar each time the host asks for one.
  std::shared_ptr<::Toolbar> Toolbar() override { return std::make_shared<DemoToolbar>(); }
};

} // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s screenshot.png\n", argv[0]);
    return 2;
  }
  QTemporaryDir data;
  StandInApp app(FolderItem(data.path()), QStringLiteral("Snapwick"));
  SetApp(&app);
  (new DemoPage)->Show(true);
  const QString out = QString::fromLocal8Bit(argv[1]);
  // Stays 1 unless the screenshot is saved, so a run that ends any other way reports failure.
  int status = 1;
  // Gives the host window 1.5 seconds to be shown and painted before grabbing it. The host is
  // destroyed before the loop is quit.
  QTimer::singleShot(1500, [&] {
    MainWindowFWS& host = MainWindowFWS::Instance();
    // Grabs from the screen, so the file holds what was actually composed, not a render of the
    // widget tree.
    const QPixmap shot = host.windowHandle()->screen()->grabWindow(host.winId());
    status = shot.save(out) ? 0 : 1;
    MainWindowFWS::DestroyInstance();
    application.quit();
  });
  application.exec();
  return status;
}
