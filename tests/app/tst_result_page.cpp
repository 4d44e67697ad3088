// The result page at the font sizes desktops use, with every line that can
// stand under the result: each line is shown whole, inside the page and the
// window, and none covers another. "Show Copied Files" with and without a
// program to open folders, and where the desktop's opener starts but opens
// nothing.
#include "CopiedFolder.h"
#include "DesktopOpener.h"
#include "ImageAlbum.h"
#include "PagesFixture.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "StaticTextFlickerFree.h"
#include "StubDesktop.h"

#include <QApplication>
#include <QFontInfo>
#include <QPainter>
#include <QPointer>

namespace {

const QString kResult = QStringLiteral("Copied 123456 photos in 1234 albums");

// Every line a copy can end with, at counts as wide as they come, and several
// reasons at once.
const QStringList kDetails{
    QStringLiteral("12345 photos were not copied: the copy was stopped before the end."),
    QStringLiteral("12345 photos could not be copied: the disk is full."),
    QStringLiteral("12345 photos could not be copied: the folder cannot be written to."),
    QStringLiteral("12345 photos could not be copied: the device was disconnected."),
    QStringLiteral("12345 photos could not be copied: the system would not start another thread."),
    QStringLiteral("12345 photos could not be copied: they could not be read (see the log)."),
    QStringLiteral("12345 photos could not be copied: they could not be written (see the log)."),
    QStringLiteral("12345 photos could not be copied: the photo database is damaged."),
    QStringLiteral("12345 photos could not be copied: they could not be read (see the log).\n"
                   "12345 photos could not be copied: they could not be written (see the log).\n"
                   "12345 photos could not be copied: the photo database is damaged.\n"
                   "12345 photos were not copied: the copy was stopped before the end."),
};

QString Longest() {
  const QFontMetrics metrics(QApplication::font());
  return *std::max_element(kDetails.begin(), kDetails.end(), [&](const QString& a, const QString& b) {
    return metrics.horizontalAdvance(a) < metrics.horizontalAdvance(b);
  });
}

void SetFontSize(int points) {
  QFont font = QApplication::font();
  font.setPointSize(points);
  QApplication::setFont(font);
}

// Pixels of `image` that are not `background`.
qsizetype Ink(const QImage& image, QRgb background) {
  qsizetype ink = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      ink += image.pixel(x, y) != background;
  return ink;
}

// The ink of the line's text drawn whole, wrapped at the line's width.
qsizetype WholeTextInk(const StaticTextFlickerFree* line, QRgb background) {
  QImage whole(line->width(), 2000, QImage::Format_RGB32);
  whole.fill(background);
  QPainter painter(&whole);
  painter.setFont(line->font());
  painter.setPen(Qt::black);
  painter.drawText(whole.rect(), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, line->Text());
  painter.end();
  return Ink(whole, background);
}

// Why `line` is not shown whole on its page, or nothing when it is.
QString Cut(StaticTextFlickerFree* line) {
  if (!line->isVisible()) return QStringLiteral("hidden");
  const int needed = line->heightForWidth(line->width());
  if (line->height() < needed)
    return QStringLiteral("%1 px high, its text needs %2").arg(line->height()).arg(needed);
  // What the line paints holds all of the text's ink: no line of it is cut off.
  const QRgb background = line->palette().color(line->backgroundRole()).rgb();
  QImage shown(line->size(), QImage::Format_RGB32);
  line->render(&shown);
  const qsizetype whole = WholeTextInk(line, background);
  if (Ink(shown, background) < whole)
    return QStringLiteral("shows %1 of its text's %2 pixels of ink").arg(Ink(shown, background)).arg(whole);
  // Clipped by the page or the window, or covered by the other line.
  if (line->visibleRegion() != QRegion(line->rect()))
    return QStringLiteral("only %1 px of its %2 px in view")
        .arg(line->visibleRegion().boundingRect().height())
        .arg(line->height());
  return {};
}

// The folder `folder` with an album folder holding a photo, as a copy leaves it.
bool HoldingAPhoto(const QString& folder) {
  return QDir().mkpath(folder + "/Album") && QFile(folder + "/Album/Album 1.jpg").open(QIODevice::WriteOnly);
}

// An album with no photos and the title it is given.
class TitledAlbum : public ImageAlbum {
public:
  explicit TitledAlbum(QString title) : _title(std::move(title)) {}
  QString Title() override { return _title; }

private:
  QString _title;
};

} // namespace

class ResultPageTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PagesWorld> _world;
  QFont _font;

  PhotoExporterFinishedForm* ShowPage(const QString& detail) {
    auto* page = new PhotoExporterFinishedForm(kResult, FolderItem(_world->Pictures()), detail);
    page->Show();
    return QTest::qWaitForWindowExposed(&MainWindowFWS::Instance()) ? page : nullptr;
  }

  static bool ShownWhole(PhotoExporterFinishedForm* page) {
    return Cut(page->txtProgress()).isEmpty() && Cut(page->txtDetail()).isEmpty();
  }

private slots:
  void initTestCase() { _font = QApplication::font(); }
  void init() { _world = std::make_unique<PagesWorld>(); }
  void cleanup() {
    _world.reset();
    QApplication::setFont(_font);
  }

  void everyLineIsShownWhole_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("detail");
    for (const int points : {9, 11, 14})
      for (const QString& detail : kDetails)
        QTest::addRow("%d pt, %s", points, qPrintable(detail)) << points << detail;
  }
  void everyLineIsShownWhole() {
    QFETCH(int, points);
    QFETCH(QString, detail);
    SetFontSize(points);
    PhotoExporterFinishedForm* page = ShowPage(detail);
    QVERIFY(page);
    QCOMPARE(QFontInfo(page->txtDetail()->font()).pointSize(), points);
    for (StaticTextFlickerFree* line : {page->txtProgress(), page->txtDetail()})
      QVERIFY2(Cut(line).isEmpty(), qPrintable(line->Text() + QStringLiteral(": ") + Cut(line)));
    QVERIFY(page->txtDetail()->y() > page->txtProgress()->geometry().bottom());
    if (points == 14 && detail == Longest()) SaveScreenshot(QStringLiteral("result-page-14pt"));
  }

  // The copy page's album line is one line whatever the album's title: a long
  // title is shortened with an ellipsis, so that the album count shows.
  void albumCountShowsWithALongTitle_data() {
    QTest::addColumn<int>("points");
    QTest::addColumn<QString>("title");
    const QString words = QStringLiteral("Long summer holiday by the sea ").repeated(7).left(200);
    const QString rightToLeft =
        QString::fromUtf8("\u05d7\u05d5\u05e4\u05e9\u05d4 \u0627\u0644\u0628\u062d\u0631 ")
            .repeated(20)
            .left(200);
    const QString wide = QString::fromUtf8("\u590f\u4f11\u307f\u306e\u6d77\u8fba").repeated(34).left(200);
    for (const int points : {10, 16}) {
      QTest::addRow("%d pt, words", points) << points << words;
      QTest::addRow("%d pt, one word", points) << points << QString(200, QLatin1Char('W'));
      QTest::addRow("%d pt, right to left", points) << points << rightToLeft;
      QTest::addRow("%d pt, wide characters", points) << points << wide;
      QTest::addRow("%d pt, lines", points) << points << words.left(60) + "\n" + words.left(60);
    }
    QTest::newRow("a short title stays whole") << 10 << QStringLiteral("Beach");
  }
  void albumCountShowsWithALongTitle() {
    QFETCH(int, points);
    QFETCH(QString, title);
    SetFontSize(points);
    std::vector<std::shared_ptr<ImageAlbum>> albums;
    for (int i = 0; i < 9; ++i)
      albums.push_back(std::make_shared<TitledAlbum>(title));
    // No photos to copy: the page soon gives way to the result.
    QPointer<PhotoExporterForm> page =
        new PhotoExporterForm(albums, FolderItem(_world->Pictures() + "/Snapwick 1"));
    page->HelperWindowFWS::Show(true);
    QVERIFY(page);
    StaticTextFlickerFree* line = page->txt2();
    QVERIFY2(line->Text().endsWith(QStringLiteral(" (1 of 9)")), qPrintable(line->Text()));
    QVERIFY2(line->fontMetrics().horizontalAdvance(line->Text()) <= line->width(), qPrintable(line->Text()));
    QVERIFY2(Cut(line).isEmpty(), qPrintable(line->Text() + QStringLiteral(": ") + Cut(line)));
    QCOMPARE(line->Text().contains(QChar(0x2026)), title.size() > 100);
  }

  // The font grows while the page is on screen (the desktop's, handed down to
  // the page): the lines wrap anew, and page and window grow until both are in
  // view again (as large as the lines can grow and still fit the test's
  // 800x600 screen, which the window never outgrows). Qt hands a new
  // application font to the widgets only in a running event loop, which a
  // test has not; the page takes it directly.
  void largerFontMakesRoom() {
    PhotoExporterFinishedForm* page = ShowPage(Longest());
    QVERIFY(page);
    QVERIFY(ShownWhole(page));
    const int before = MainWindowFWS::Instance().height();
    QFont large = page->font();
    large.setPointSize(20);
    page->setFont(large);
    QCOMPARE(QFontInfo(page->txtDetail()->font()).pointSize(), 20);
    QTRY_VERIFY_WITH_TIMEOUT(ShownWhole(page), 20000);
    QVERIFY(MainWindowFWS::Instance().height() > before);
    QVERIFY(page->txtDetail()->height() > 2 * page->txtProgress()->fontMetrics().height());
  }

  // The folder goes to the desktop's opener; where the desktop has none, a
  // message names the folder instead. Where the copy left no folder of
  // photos, there is none to show: the page offers none, and Return does
  // nothing.
  void showCopiedFiles_data() {
    QTest::addColumn<bool>("opener");
    QTest::addColumn<bool>("offered");
    QTest::newRow("an opener") << true << true;
    QTest::newRow("no opener") << false << true;
    QTest::newRow("an opener, nothing copied") << true << false;
    QTest::newRow("no opener, nothing copied") << false << false;
  }
  void showCopiedFiles() {
    QFETCH(bool, opener);
    QFETCH(bool, offered);
    const QString folder = _world->Pictures() + "/Snapwick <b>1</b>";
    QVERIFY(HoldingAPhoto(folder));
    auto* page = new PhotoExporterFinishedForm(kResult, FolderItem(folder));
    if (offered) page->OfferFolder(CopiedFolder(FolderItem(folder)));
    page->Show();
    const QStringList back{"tbrBack=Back", "ToolItem2=Untitled"};
    QCOMPARE(ToolbarCaptions(), offered ? back + QStringList{"tbrShow=Show Copied Files"} : back);
    if (!offered) {
      if (!opener) DesktopOpener::SetHandler(nullptr);
      QVERIFY(PressReturnInHost());
      _world->Settle();
      QCOMPARE(DesktopOpener::Pending(), 0);
      QCOMPARE(_world->Opened, QList<QUrl>());
      QCOMPARE(_world->app->MessageBoxes, QStringList());
      QCOMPARE(TopPageAs<PhotoExporterFinishedForm>(), page);
      return;
    }
    const auto looked = [page] { return page->Looked(); };
    QVERIFY(opener ? ClickToolbar("tbrShow") && QTest::qWaitFor(looked, 60000)
                   : _world->ClickWithoutFolderOpener("tbrShow", looked));
    if (opener) {
      QCOMPARE(_world->Opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
      QCOMPARE(_world->app->MessageBoxes, QStringList());
    } else {
      QCOMPARE(_world->Opened, QList<QUrl>());
      QCOMPARE(_world->app->MessageBoxes,
               QStringList{"No program to open folders was found. The copied photos are in the folder \"" +
                           folder + "\"."});
    }
  }

  // A desktop whose xdg-open starts, whatever becomes of the folder: the
  // folder's path is told whenever the desktop names no program for folders
  // or its opener fails, and which of the two it was. The folder reaches the
  // programs as one argument, whatever it holds.
  void showCopiedFilesOnADesktopThatOpensNothing_data() {
    QTest::addColumn<QString>("query");  // the shell lines of xdg-mime; none: there is no xdg-mime
    QTest::addColumn<QString>("opener"); // the shell lines of xdg-open; "#!" alone: it cannot start
    QTest::addColumn<QString>("told");   // the start of the message; empty: none
    QTest::addColumn<bool>("openerRuns");
    const QString handler = QStringLiteral("echo files.desktop");
    const QString none = QStringLiteral("No program to open folders was found. ");
    const QString failed = QStringLiteral("The program that opens folders failed. ");
    QTest::newRow("no program for folders, an opener that answers 0") << "exit 0"
                                                                      << "exit 0" << none << false;
    QTest::newRow("no program for folders, said in blanks") << "echo '  '"
                                                            << "exit 0" << none << false;
    QTest::newRow("a program for folders that opens it") << handler << "exit 0" << QString() << true;
    QTest::newRow("a program for folders, the opener fails") << handler << "exit 4" << failed << true;
    QTest::newRow("a program for folders, the opener is killed") << handler << "kill -9 $$" << failed << true;
    QTest::newRow("a program for folders, the opener crashes")
        << handler << "kill -SEGV $$" << failed << true;
    QTest::newRow("a program for folders, the opener cannot start") << handler << "#!" << failed << false;
    QTest::newRow("a program for folders, the opener finds no method") << handler << "exit 3" << none << true;
    QTest::newRow("no xdg-mime, the opener finds no method") << QString() << "exit 3" << none << true;
    QTest::newRow("no xdg-mime, the opener answers 0") << QString() << "exit 0" << QString() << true;
    // A query that fails tells nothing either way: the opener's status decides.
    QTest::newRow("the query fails, the opener answers 0") << "exit 1"
                                                           << "exit 0" << QString() << true;
    QTest::newRow("the query fails, the opener fails") << "exit 1"
                                                       << "exit 2" << failed << true;
  }
  void showCopiedFilesOnADesktopThatOpensNothing() {
    QFETCH(QString, query);
    QFETCH(QString, opener);
    QFETCH(QString, told);
    QFETCH(bool, openerRuns);
    const QString folder = _world->Pictures() + "/Snapwick 'it''s' $(touch x) \"1\" ;";
    QVERIFY(HoldingAPhoto(folder));
    auto* page = new PhotoExporterFinishedForm(kResult, FolderItem(folder));
    page->OfferFolder(CopiedFolder(FolderItem(folder)));
    page->Show();
    StubDesktop desktop;
    QVERIFY(query.isNull() || desktop.Add("xdg-mime", query));
    QVERIFY(opener == QLatin1String("#!") ? desktop.AddUnstartable("xdg-open")
                                          : desktop.Add("xdg-open", opener));
    DesktopOpener::SetHandler(nullptr);
    QVERIFY(ClickToolbar("tbrShow"));
    QTRY_VERIFY_WITH_TIMEOUT(page->Looked() && DesktopOpener::Pending() == 0, 30000);
    if (!query.isNull())
      QCOMPARE(desktop.Arguments("xdg-mime"), (QStringList{"query", "default", "inode/directory"}));
    QCOMPARE(desktop.Arguments("xdg-open"), openerRuns ? std::optional(QStringList{folder}) : std::nullopt);
    QCOMPARE(_world->app->MessageBoxes,
             told.isEmpty() ? QStringList()
                            : QStringList{told + "The copied photos are in the folder \"" + folder + "\"."});
  }
};

QTEST_MAIN(ResultPageTest)
#include "tst_result_page.moc"
