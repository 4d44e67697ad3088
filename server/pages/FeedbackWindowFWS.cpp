/*
 * Builds and runs the feedback dialog. MakeControls lays out the design and records which edges
 * each control follows in the AnchoredLayout. The first showEvent runs Event_Open, which adds the
 * title, picture and message and grows the window to fit them. Typing a comment enables Submit,
 * which sends the address and comment as one text through Client1 and shows the wheel. Client1's
 * answer hides the wheel, records the submission once and accepts the dialog. Ask Later rejects
 * it, and a click on the picture opens the feedback address when one is set.
 */
#include "FeedbackWindowFWS.h"

#include "AppFWS.h"
#include "AppHelper.h"
#include "FWSPrefs.h"
#include "ProgressWheel.h"
#include "PushButtonCrossPlatform.h"
#include "RunModal.h"
#include "StaticTextHeight.h"
#include "UncaughtExceptions.h"
#include "UrlOpener.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QTextEdit>

const QString FeedbackWindowFWS::kDesignMessage = QStringLiteral("Please Give Us Your Feedback!");

FeedbackWindowFWS::FeedbackWindowFWS(QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::WindowMinimizeButtonHint) {
  setObjectName(QStringLiteral("FeedbackWindowFWS"));
  setWindowTitle(QStringLiteral("Feedback"));
  resize(kWidth, kHeight);
  setMinimumSize(64, 64);
  setMaximumSize(32000, 32000);
  setSizeGripEnabled(true);
  // This must run after the resize, because Track records each control's gaps to the right and
  // bottom edges as they are now, here 429 by 360.
  MakeControls();
  Client1.OnLogMessage = [this] { Client1_LogMessage(); };
}

FeedbackWindowFWS::~FeedbackWindowFWS() = default;

QLabel* FeedbackWindowFWS::MakeText(const QString& name, const QString& text, const QRect& geometry) {
  auto* label = new QLabel(text, this);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(geometry);
  return label;
}

void FeedbackWindowFWS::MakeControls() {
  using A = AnchoredLayout;
  txtMessage = MakeText(QStringLiteral("txtMessage"), kDesignMessage, QRect(20, 10, 389, 20));
  QFont bold = txtMessage->font();
  bold.setBold(true);
  txtMessage->setFont(bold);
  txtMessage->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  txtMessage->setWordWrap(true);
  _anchors.Track(txtMessage, A::Left | A::Right);

  canPicture = new QLabel(this);
  canPicture->setObjectName(QStringLiteral("canPicture"));
  canPicture->setGeometry(479, 10, 128, 128);
  // The dialog filters the picture's events so it can change the cursor and open the address.
  canPicture->installEventFilter(this);

  StaticText1 =
      MakeText(QStringLiteral("StaticText1"), QStringLiteral("Email Address:"), QRect(20, 59, 173, 20));
  // Anchored only to the bottom, the label moves down as the window grows and keeps its own x and
  // size.
  _anchors.Track(StaticText1, A::Bottom);
  txtEmail = new QLineEdit(this);
  txtEmail->setObjectName(QStringLiteral("txtEmail"));
  txtEmail->setGeometry(20, 91, 389, 24);
  _anchors.Track(txtEmail, A::Left | A::Right | A::Bottom);
  StaticText2 = MakeText(QStringLiteral("StaticText2"), QStringLiteral("Comment:"), QRect(20, 127, 389, 20));
  _anchors.Track(StaticText2, A::Bottom);
  txtComment = new QTextEdit(this);
  txtComment->setObjectName(QStringLiteral("txtComment"));
  txtComment->setAcceptRichText(false);
  txtComment->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  txtComment->setGeometry(20, 159, 389, 145);
  // Anchored only to the bottom, the comment box moves down with the window but grows in neither
  // height nor width.
  _anchors.Track(txtComment, A::Bottom);
  // A label taller than its design (a large font) grows upwards, into the
  // room above it, and keeps its distance from the control it names.
  for (QLabel* label : {StaticText1, StaticText2}) {
    const int needed = label->sizeHint().height();
    // For example, a label 20 high whose font needs 26 gets adjusted(0, -6, 0, 0): its top rises
    // by 6 and its bottom stays 12 above the control below. Doing this after Track still holds,
    // since the recorded bottom gap does not change.
    if (needed > label->height()) label->setGeometry(label->geometry().adjusted(0, label->height() - needed, 0, 0));
  }

  ProgressWheel1 = new ProgressWheel(this);
  ProgressWheel1->move(209, 323);
  ProgressWheel1->setVisible(false);
  _anchors.Track(ProgressWheel1, A::Right | A::Bottom);
  btnLater = new PushButtonCrossPlatform(QStringLiteral("Ask Later"), this);
  btnLater->setObjectName(QStringLiteral("btnLater"));
  btnLater->setGeometry(237, 318, 80, 26);
  btnLater->setAutoDefault(false);
  _anchors.Track(btnLater, A::Right | A::Bottom);
  btnSubmit = new PushButtonCrossPlatform(QStringLiteral("Submit"), this);
  btnSubmit->setObjectName(QStringLiteral("btnSubmit"));
  btnSubmit->setGeometry(329, 318, 80, 26);
  btnSubmit->setEnabled(false);
  btnSubmit->setAutoDefault(false);
  _anchors.Track(btnSubmit, A::Right | A::Bottom);

  // Tab runs from the address to the comment, then to Submit, then to Ask Later.
  // setTabChangesFocus makes Tab leave the comment box instead of typing a tab.
  setTabOrder(txtEmail, txtComment);
  setTabOrder(txtComment, btnSubmit);
  setTabOrder(btnSubmit, btnLater);
  txtComment->setTabChangesFocus(true);
  QObject::connect(txtComment, &QTextEdit::textChanged, this,
                   [this] { platform::Guard([this] { txtComment_TextChange(); }); });
  QObject::connect(btnSubmit, &QPushButton::clicked, this,
                   [this] { platform::Guard([this] { btnSubmit_Action(); }); });
  QObject::connect(btnLater, &QPushButton::clicked, this,
                   [this] { platform::Guard([this] { btnLater_Action(); }); });
}

void FeedbackWindowFWS::ShowModalWindow(const QString& message) {
  // The lambda sets Message before the window opens, so Event_Open finds it. `message` is captured
  // by reference, which is why the call must return only after the window has closed.
  RunModalOverHost<FeedbackWindowFWS>([&message](FeedbackWindowFWS& window) { window.Message = message; });
}

// The open step runs before the window first appears, so it appears already laid out.
void FeedbackWindowFWS::showEvent(QShowEvent* event) {
  // `_opened` keeps a second show from growing the window again.
  if (!_opened) {
    _opened = true;
    platform::Guard([this] { Event_Open(); });
  }
  QDialog::showEvent(event);
}

void FeedbackWindowFWS::Event_Open() {
  AppFWS& app = AppAsFWS();
  setWindowTitle(AppHelper::Name(app) + QStringLiteral(" Feedback"));
  // Without a picture, the label keeps no pixmap and is not moved.
  if (app.FeedbackPicture) {
    canPicture->resize(app.FeedbackPicture->Width(), app.FeedbackPicture->Height());
    canPicture->setPixmap(QPixmap::fromImage(app.FeedbackPicture->Image()));
  }
  // An empty Message leaves the design text in place.
  if (!Message.isEmpty()) txtMessage->setText(Message);
  PositionPictureAndText();
}

void FeedbackWindowFWS::PositionPictureAndText() {
  if (AppAsFWS().FeedbackPicture) {
    // For example, a 200-wide picture in the 429-wide window goes to x 114 ((429 − 200) / 2 =
    // 114.5, truncated), 10 from the top.
    canPicture->move(static_cast<int>((width() - canPicture->width()) / 2.0), 10);
    // The window grows by the picture's height before Apply, so every bottom-anchored control
    // moves down by exactly that much. The message anchors only left and right, so it is moved by
    // hand to 10 below the picture.
    resize(width(), height() + canPicture->height());
    _anchors.Apply();
    txtMessage->move(txtMessage->x(), canPicture->y() + canPicture->height() + 10);
  }
  // The message's required height, measured at its present width.
  const int needed = StaticTextHeight::ReturnStaticTextHeight(txtMessage);
  // Only a message taller than its present height, 20 by design, grows the window. Either way, its
  // height is then set to what it needs.
  if (txtMessage->height() < needed) {
    // The window grows by the whole measured height, as it always has.
    resize(width(), height() + needed);
    _anchors.Apply();
  }
  txtMessage->resize(txtMessage->width(), needed);
}

void FeedbackWindowFWS::txtComment_TextChange() {
  // Submit follows whether the comment has any character at all; the e-mail address is not
  // required.
  btnSubmit->setEnabled(!txtComment->toPlainText().isEmpty());
}

void FeedbackWindowFWS::btnSubmit_Action() {
  // The address and comment travel as one text split by a newline: "x" and "Hi" become "x\nHi".
  const QString text = txtEmail->text() + QLatin1Char('\n') + txtComment->toPlainText();
  Client1.LogMessage(QStringLiteral("FeedbackFWS"), text);
  // The wheel stays visible until Client1 answers.
  ProgressWheel1->setVisible(true);
}

void FeedbackWindowFWS::btnLater_Action() {
  reject();
}

void FeedbackWindowFWS::Client1_LogMessage() {
  ProgressWheel1->setVisible(false);
  // `_recorded` makes this window set the marker at most once.
  if (!_recorded) {
    _recorded = true;
    FWSPrefs::MarkFeedbackSent();
  }
  // Accepting closes the dialog, which lets ShowModalWindow return.
  accept();
}

bool FeedbackWindowFWS::eventFilter(QObject* watched, QEvent* event) {
  // Only the picture's events are acted on. Every event is still handed to QDialog::eventFilter,
  // and its result is returned.
  if (watched == canPicture) {
    switch (event->type()) {
    case QEvent::Enter:
      canPicture_MouseEnter();
      break;
    case QEvent::Leave:
      canPicture_MouseExit();
      break;
    case QEvent::MouseButtonPress:
      platform::Guard([this] { canPicture_MouseDown(); });
      break;
    default:
      break;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void FeedbackWindowFWS::canPicture_MouseEnter() {
  // The hand cursor appears only when there is an address to open.
  if (!AppAsFWS().FeedbackPictureUrl.isEmpty()) canPicture->setCursor(Qt::PointingHandCursor);
}

void FeedbackWindowFWS::canPicture_MouseExit() {
  if (!AppAsFWS().FeedbackPictureUrl.isEmpty()) canPicture->setCursor(Qt::ArrowCursor);
}

bool FeedbackWindowFWS::canPicture_MouseDown() {
  const QString url = AppAsFWS().FeedbackPictureUrl;
  if (!url.isEmpty()) UrlOpener::Open(url);
  return false;
}
