/*
 * Runs the start-up update check. The constructor wires the query's answer and error callbacks.
 * Two seconds later tmrCheckForUpdate sends the query and arms an answer deadline. Whichever of
 * answer, error or deadline comes first passes Finish, so only that one moves the page on. The
 * progress bar is advanced by its own repeating timer, independent of the query.
 */
#include "CheckForUpdateFWS.h"

#include "AppFWS.h"
#include "ProgressWheel.h"
#include "UpdateAvailiableWindowFWS.h"

#include <QLabel>
#include <QPixmap>
#include <QProgressBar>

CheckForUpdateFWS::CheckForUpdateFWS(QWidget* parent) : HelperWindowFWS(parent) {
  setObjectName(QStringLiteral("CheckForUpdateFWS"));
  resize(kWidth, kHeight);
  FWUpdate.OnReturnUpdateInformation = [this](bool a, bool b, const QString& c, const QString& d,
                                              const QString& e, bool f, const QString& g, const QString& h,
                                              const QString& i, bool j) {
    // Answers are forwarded through WhileOpen rather than handled directly; the handler still
    // checks Finish on its own.
    WhileOpen([&] { FWUpdate_ReturnUpdateInformation(a, b, c, d, e, f, g, h, i, j); });
  };
  FWUpdate.OnError = [this](const QString& m, int n, const QString& t) {
    WhileOpen([&] { FWUpdate_Error(m, n, t); });
  };

  Canvas2 = new QLabel(this);
  Canvas2->setObjectName(QStringLiteral("Canvas2"));
  Canvas2->setGeometry(20, 14, 64, 64);

  StaticText1 = new QLabel(QStringLiteral("Checking For Updates"), this);
  StaticText1->setObjectName(QStringLiteral("StaticText1"));
  StaticText1->setTextFormat(Qt::PlainText);
  StaticText1->setGeometry(117, 20, 219, 20);
  // A large font wraps it rather than cutting it off; the stack makes room.
  StaticText1->setWordWrap(true);

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setGeometry(96, 52, 240, 20);
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  StackLines({StaticText1, ProgressBar1});

  tmrCheckForUpdate.OnAction = [this] { tmrCheckForUpdate_Action(); };
  tmrCheckForUpdate.SetPeriod(2000);
  tmrCheckForUpdate.SetMode(Timer::ModeSingle);

  ProgressWheel1 = new ProgressWheel(this);
  ProgressWheel1->move(96, 22);

  tmrProgressBar.OnAction = [this] { tmrProgressBar_Action(); };
  tmrProgressBar.SetPeriod(250);
  tmrProgressBar.SetMode(Timer::ModeMultiple);

  // Its period and mode are set only when the query is sent, so a change to AnswerTimeoutMs made
  // before then takes effect.
  tmrAnswerDeadline.OnAction = [this] { tmrAnswerDeadline_Action(); };
}

CheckForUpdateFWS::~CheckForUpdateFWS() = default;

void CheckForUpdateFWS::Event_Open() {
  Canvas2_Open();
}

void CheckForUpdateFWS::Canvas2_Open() {
  const std::shared_ptr<Picture> icon = AppAsFWS().ReturnProgramIcon(Canvas2->width(), Canvas2->height());
  if (icon) Canvas2->setPixmap(QPixmap::fromImage(icon->Image()));
}

void CheckForUpdateFWS::tmrCheckForUpdate_Action() {
  // A page that has already finished sends no query.
  if (_done) return;
  // The deadline is armed before sending, so an answer that never arrives still ends the page.
  tmrAnswerDeadline.SetPeriod(AnswerTimeoutMs);
  tmrAnswerDeadline.SetMode(Timer::ModeSingle);
  FWUpdate.ReturnUpdateInformation();
}

// The bar cannot show a value beyond its maximum; it stays full.
void CheckForUpdateFWS::tmrProgressBar_Action() {
  // Resetting the maximum to 1500 on each tick means the bar fills after six ticks of 250 (250,
  // 500 … 1500), that is 1.5 seconds. Every later tick computes 1750, 2000 and so on, and std::min
  // holds the value at 1500.
  ProgressBar1->setMaximum(1500);
  _progressValue += 250;
  ProgressBar1->setValue(std::min(_progressValue, ProgressBar1->maximum()));
}

void CheckForUpdateFWS::FWUpdate_ReturnUpdateInformation(
    bool freeOffered, bool paidOffered, const QString& freeVersion, const QString& freeDescription,
    const QString& freeDownloadUrl, bool freeForceUpdate, const QString& paidVersion,
    const QString& paidDescription, const QString& paidDownloadUrl, bool paidForceUpdate) {
  // Only the first of answer, error and deadline gets past here; the later ones return without
  // effect.
  if (!Finish()) return;
  UpdateAvailiableWindowFWS* offer = nullptr;
  // A free offer wins when both are offered. The digest passed along is the one FWUpdate stored
  // while parsing this same answer.
  if (freeOffered)
    offer = new UpdateAvailiableWindowFWS(true, freeVersion, freeDescription, freeDownloadUrl,
                                          freeForceUpdate, FWUpdate.FreeDownloadSha256);
  else if (paidOffered)
    offer = new UpdateAvailiableWindowFWS(false, paidVersion, paidDescription, paidDownloadUrl,
                                          paidForceUpdate, FWUpdate.PaidDownloadSha256);
  // With neither offer, `offer` stays null and the program's first page opens instead.
  if (offer)
    offer->Show(true);
  else
    AppAsFWS().OpenMainWindow();
}

void CheckForUpdateFWS::FWUpdate_Error(const QString&, int, const QString&) {
  // An error with any method name, number or text is treated as if no update were offered.
  if (Finish()) AppAsFWS().OpenMainWindow();
}

void CheckForUpdateFWS::tmrAnswerDeadline_Action() {
  if (Finish()) AppAsFWS().OpenMainWindow();
}

bool CheckForUpdateFWS::Finish() {
  if (_done) return false;
  _done = true;
  // Turns the deadline off so it cannot fire a second time after an answer or error has already
  // finished the page.
  tmrAnswerDeadline.SetMode(Timer::ModeOff);
  return true;
}
