// The feedback window, offscreen, against the local server of tools/xmlrpc_server
// on 127.0.0.1: what it sends, what it records and how it lays itself out.
#include "Cooperative.h"
#include "FeedbackWindowFWS.h"
#include "LocalServer.h"
#include "ModalWindows.h"
#include "PagesFixture.h"
#include "ProgressWheel.h"
#include "PushButtonCrossPlatform.h"
#include "StaticTextHeight.h"

#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

namespace {

// Passed as the message for the uncaught-exception layout row and to ShowModalWindow. The layout
// test also checks that its wrapped text needs more than 20 pixels, so it always exercises the
// window's growth path.
const QString kErrorMessage = QStringLiteral(
    "An unexpected error has occurred.  Please enter your email address and a description of what exactly "
    "happened before this error occurred.");

// Scans every call the server recorded, keeps only LogMessage calls whose fifth parameter is
// "FeedbackFWS", and collects their sixth parameter in recorded order. Calls of any other method
// or tag are skipped, so the list is empty when no feedback reached the server.
QStringList FeedbackTexts(const LocalServer& server) {
  QStringList texts;
  for (const QJsonObject& call : server.Recorded())
    if (call["method"].toString() == QLatin1String("LogMessage") &&
        call["params"].toArray().at(4).toString() == QLatin1String("FeedbackFWS"))
      texts << call["params"].toArray().at(5).toString();
  return texts;
}

// The prefs file under XDG_DATA_HOME. The tests use whether it exists to tell whether a submission
// was written to disk.
QString PrefsPath() {
  return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Snapwick 10.2 Release 1/Prefs");
}

} // namespace

// One LocalServer serves every slot: it is started once in initTestCase and dropped in
// cleanupTestCase. The slots that talk to it call Mark before acting and then read Recorded.
class FeedbackWindowTest : public QObject {
  Q_OBJECT

  std::unique_ptr<LocalServer> _server;

private slots:
  // Fails the run at once if the server could not start, instead of letting each slot time out
  // against it.
  void initTestCase();
  void cleanupTestCase() { _server.reset(); }
  void submitFollowsTheComment_data();
  void submitFollowsTheComment();
  void submitSendsAndRecordsOnce();
  void askLaterSendsAndRecordsNothing();
  void loggingOffSendsNothing();
  void layout_data();
  void layout();
  void pictureLink_data();
  void pictureLink();
  void modalWindowReturnsWhenClosed();
  void opensOverTheHostWindow_data();
  void opensOverTheHostWindow();
  void screenshot();
};

void FeedbackWindowTest::initTestCase() {
  _server = std::make_unique<LocalServer>();
  QVERIFY(_server->IsRunning());
}

// Each row gives the text typed, the backspaces pressed afterwards, and whether Submit must then
// be enabled. For example, "ab" with 2 backspaces leaves nothing, so Submit is disabled, while
// blanks alone still count as a comment.
void FeedbackWindowTest::submitFollowsTheComment_data() {
  QTest::addColumn<QString>("typed");
  QTest::addColumn<int>("backspaces");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("nothing") << "" << 0 << false;
  QTest::newRow("a character") << "x" << 0 << true;
  QTest::newRow("blanks only") << "  " << 0 << true;
  QTest::newRow("typed and erased") << "ab" << 2 << false;
  QTest::newRow("partly erased") << "ab" << 1 << true;
}

// Each row gets a fresh fixture and window, and Submit is checked disabled before anything is
// typed.
void FeedbackWindowTest::submitFollowsTheComment() {
  QFETCH(QString, typed);
  QFETCH(int, backspaces);
  QFETCH(bool, enabled);
  PagesFixture fixture;
  FeedbackWindowFWS window;
  window.show();
  QVERIFY(!window.btnSubmit->isEnabled());
  // Gives the comment box focus so the simulated keys reach it.
  window.txtComment->setFocus();
  QTest::keyClicks(window.txtComment, typed);
  for (int i = 0; i < backspaces; ++i)
    QTest::keyClick(window.txtComment, Qt::Key_Backspace);
  QCOMPARE(window.btnSubmit->isEnabled(), enabled);
}

// Submit is pressed twice, the second time while the first request is still in flight, as the
// visible progress wheel shows. The window must close accepted and record the submission once.
void FeedbackWindowTest::submitSendsAndRecordsOnce() {
  PagesFixture fixture;
  fixture.Server.Url = _server->Address() + "/RPC2";
  _server->Mark();
  FeedbackWindowFWS window;
  window.show();
  QTest::keyClicks(window.txtEmail, "someone@example.com");
  // A pasted control character is replaced, not allowed to spoil the message.
  window.txtComment->insertPlainText(QStringLiteral("Great\u0001 app\nthanks"));
  QTest::mouseClick(window.btnSubmit, Qt::LeftButton);
  QVERIFY(window.ProgressWheel1->isVisible());
  // The second press, made while the first request is still pending.
  QTest::mouseClick(window.btnSubmit, Qt::LeftButton);

  QVERIFY(platform::WaitUntil([&] { return !window.isVisible(); }, 30000));
  QCOMPARE(window.result(), int(QDialog::Accepted));
  QVERIFY(FWSPrefs::IsFeedbackSubmitted());
  // Removes the prefs file the first answer wrote. A second write caused by the second press's
  // answer would bring it back, and the check after the client goes idle would catch it.
  QVERIFY(QFile::remove(PrefsPath()));
  // The second press's answer must not record the submission again.
  QVERIFY(platform::WaitUntil([&] { return !window.Client1.IsBusy() && window.Client1.QueuedCount() == 0; },
                              30000));
  QVERIFY(!QFile::exists(PrefsPath()));

  const QStringList texts = FeedbackTexts(*_server);
  QVERIFY(!texts.isEmpty());
  // The message is the email, a newline, then the comment, with the pasted control character
  // turned into U+FFFD and the comment's own newline kept.
  QCOMPARE(texts.first(), QStringLiteral("someone@example.com\nGreat\uFFFD app\nthanks"));
  // The last recorded call carries the program identifier as its fourth parameter.
  const QJsonArray params = _server->Recorded().constLast()["params"].toArray();
  QCOMPARE(params.at(3).toString(), QString("ARNUK10.2.0.1"));
}

// Later closes the window synchronously as Rejected, even with a comment typed. No request is
// started, nothing is stored and the server records no call.
void FeedbackWindowTest::askLaterSendsAndRecordsNothing() {
  PagesFixture fixture;
  fixture.Server.Url = _server->Address() + "/RPC2";
  _server->Mark();
  FeedbackWindowFWS window;
  window.show();
  window.txtComment->insertPlainText("later");
  QTest::mouseClick(window.btnLater, Qt::LeftButton);
  QVERIFY(!window.isVisible());
  QCOMPARE(window.result(), int(QDialog::Rejected));
  QVERIFY(!window.Client1.IsBusy());
  QVERIFY(!FWSPrefs::IsFeedbackSubmitted());
  QVERIFY(!QFile::exists(PrefsPath()));
  QVERIFY(_server->Recorded().isEmpty());
}

// With server logging turned off, Submit queues nothing and sends nothing. The window stays open
// with its progress wheel showing, and nothing is recorded.
void FeedbackWindowTest::loggingOffSendsNothing() {
  PagesFixture fixture;
  fixture.Server.Url = _server->Address() + "/RPC2";
  fixture.App().SetServerLoggingOnFWS(false);
  _server->Mark();
  FeedbackWindowFWS window;
  window.show();
  window.txtComment->insertPlainText("not sent");
  QTest::mouseClick(window.btnSubmit, Qt::LeftButton);
  QVERIFY(!window.Client1.IsBusy());
  QCOMPARE(window.Client1.QueuedCount(), 0);
  QVERIFY(window.isVisible());
  QVERIFY(window.ProgressWheel1->isVisible());
  QVERIFY(!FWSPrefs::IsFeedbackSubmitted());
  QVERIFY(_server->Recorded().isEmpty());
}

// The columns are whether a 128×128 program icon is shown, the message (empty means the design
// text), the picture's x position, the message's top, and the window's height before the message
// grows. With the icon, the height goes from 360 to 488, which is 128 more.
void FeedbackWindowTest::layout_data() {
  QTest::addColumn<bool>("picture");
  QTest::addColumn<QString>("message");
  QTest::addColumn<int>("pictureLeft");
  QTest::addColumn<int>("messageTop");
  QTest::addColumn<int>("heightBeforeMessage");

  QTest::newRow("menu, no picture") << false << "" << 479 << 10 << 360;
  QTest::newRow("menu, program icon") << true << "" << 150 << 148 << 488;
  QTest::newRow("uncaught exception, program icon") << true << kErrorMessage << 150 << 148 << 488;
}

// grown is the message's measured height when it exceeds 20 pixels, otherwise 0. For example, a
// message needing 45 pixels on the icon row gives a window 488 + 45 = 533 high, and the bottom
// controls shift by 533 − kHeight.
void FeedbackWindowTest::layout() {
  QFETCH(bool, picture);
  QFETCH(QString, message);
  QFETCH(int, pictureLeft);
  QFETCH(int, messageTop);
  QFETCH(int, heightBeforeMessage);
  PagesFixture fixture;
  if (picture) fixture.App().FeedbackPicture = fixture.App().ReturnProgramIcon(128, 128);
  FeedbackWindowFWS window;
  window.Message = message;
  window.show();

  QCOMPARE(window.windowTitle(), QString("Snapwick Feedback"));
  // An empty Message falls back to the design text.
  QCOMPARE(window.txtMessage->text(), message.isEmpty() ? FeedbackWindowFWS::kDesignMessage : message);
  QCOMPARE(window.canPicture->pos(), QPoint(pictureLeft, 10));
  QCOMPARE(window.txtMessage->y(), messageTop);
  const int needed = StaticTextHeight::ReturnStaticTextHeight(window.txtMessage);
  QCOMPARE(window.txtMessage->height(), needed);
  const int grown = needed > 20 ? needed : 0;
  QCOMPARE(window.height(), heightBeforeMessage + grown);
  // The controls anchored to the bottom moved down with it.
  const int moved = window.height() - FeedbackWindowFWS::kHeight;
  QCOMPARE(window.btnSubmit->geometry(), QRect(329, 324 + moved, 80, 20));
  QCOMPARE(window.btnLater->geometry(), QRect(237, 324 + moved, 80, 20));
  QCOMPARE(window.txtComment->y(), 159 + moved);
  QCOMPARE(window.txtEmail->y(), 91 + moved);
  // Makes sure the error message really forces growth, so that row does not pass through the
  // zero-growth case.
  if (!message.isEmpty()) QVERIFY(needed > 20);
}

void FeedbackWindowTest::pictureLink_data() {
  QTest::addColumn<QString>("url");
  QTest::newRow("company address") << "https://www.example.com/";
  QTest::newRow("no address") << "";
}

// Entering the picture shows a pointing hand only when a URL is set. A click opens that URL once
// through the fixture, and opens nothing when the URL is empty. Leaving the picture restores the
// arrow, and the window stays open either way.
void FeedbackWindowTest::pictureLink() {
  QFETCH(QString, url);
  PagesFixture fixture;
  fixture.App().FeedbackPicture = fixture.App().ReturnProgramIcon(128, 128);
  fixture.App().FeedbackPictureUrl = url;
  FeedbackWindowFWS window;
  window.show();

  QEvent enter(QEvent::Enter);
  QCoreApplication::sendEvent(window.canPicture, &enter);
  QCOMPARE(window.canPicture->cursor().shape(), url.isEmpty() ? Qt::ArrowCursor : Qt::PointingHandCursor);
  QTest::mouseClick(window.canPicture, Qt::LeftButton);
  QCOMPARE(fixture.Opened, url.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(url)});
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(window.canPicture, &leave);
  QCOMPARE(window.canPicture->cursor().shape(), Qt::ArrowCursor);
  QVERIFY(window.isVisible());
}

// The zero-delay timer runs inside ShowModalWindow's modal loop. It reads the message shown by the
// active modal window and presses Later, which lets ShowModalWindow return. If no feedback window
// is modal at that point, shown stays empty and the comparison fails.
void FeedbackWindowTest::modalWindowReturnsWhenClosed() {
  PagesFixture fixture;
  QString shown;
  QTimer::singleShot(0, [&] {
    auto* window = qobject_cast<FeedbackWindowFWS*>(QApplication::activeModalWidget());
    if (!window) return;
    shown = window->txtMessage->text();
    QTest::mouseClick(window->btnLater, Qt::LeftButton);
  });
  FeedbackWindowFWS::ShowModalWindow(kErrorMessage);
  QCOMPARE(shown, kErrorMessage);
}

void FeedbackWindowTest::opensOverTheHostWindow_data() {
  QTest::addColumn<QPoint>("hostAt");
  QTest::newRow("window at the top left") << QPoint(10, 10);
  QTest::newRow("window at the bottom right") << QPoint(330, 150);
}

// Wherever the host window stands, not in the middle of the screen.
void FeedbackWindowTest::opensOverTheHostWindow() {
  // FrameOfModalWindow runs the call that opens the window and returns its frame. An invalid frame
  // means nothing opened. The feedback window's frame must lie wholly inside the host window's
  // frame.
  QFETCH(QPoint, hostAt);
  PagesFixture fixture;
  MainWindowFWS* host = HostWindowAt(hostAt);
  QVERIFY(host);
  const QRect frame = FrameOfModalWindow([] { FeedbackWindowFWS::ShowModalWindow(kErrorMessage); });
  QVERIFY2(frame.isValid(), "no feedback window opened");
  QVERIFY2(host->frameGeometry().contains(frame),
           qPrintable(QStringLiteral("the window at %1, the feedback window at %2")
                          .arg(Shown(host->frameGeometry()), Shown(frame))));
}

// Fills both fields with the icon shown and saves the image under the name "feedback".
void FeedbackWindowTest::screenshot() {
  PagesFixture fixture;
  fixture.App().FeedbackPicture = fixture.App().ReturnProgramIcon(128, 128);
  FeedbackWindowFWS window;
  window.show();
  QTest::keyClicks(window.txtEmail, "someone@example.com");
  window.txtComment->insertPlainText("The copy of my albums worked well.");
  QVERIFY(SaveScreenshot(&window, "feedback"));
}

QTEST_MAIN(FeedbackWindowTest)
#include "tst_feedback_window.moc"
