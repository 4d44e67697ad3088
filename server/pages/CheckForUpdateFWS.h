#pragma once
// The page shown at start while the server is asked for a newer version: the
// program icon, "Checking For Updates", a spinning wheel and a bar that fills in
// a second and a half. Two seconds after it is made it sends the update query; a
// free offer, else a paid one, opens the offer page, and anything else moves on
// to the program's first page.
//
// The road never stops here: every failure moves on, and so does a query that
// has not ended AnswerTimeoutMs after it was sent. The page moves on at most once.

#include "FenwoldAutomaticUpdate.h"
#include "HelperWindowFWS.h"
#include "Timer.h"

class ProgressWheel;
class QLabel;
class QProgressBar;

class CheckForUpdateFWS : public HelperWindowFWS {
  Q_OBJECT
public:
  explicit CheckForUpdateFWS(QWidget* parent = nullptr);
  ~CheckForUpdateFWS() override;

  static constexpr int kWidth = 356;
  static constexpr int kHeight = 98;
  static constexpr int kAnswerTimeoutMs = 20000;

  // Read when the query is sent.
  int AnswerTimeoutMs = kAnswerTimeoutMs;

  FenwoldAutomaticUpdate FWUpdate;
  QLabel* Canvas2 = nullptr;
  QLabel* StaticText1 = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  Timer tmrCheckForUpdate{this};
  ProgressWheel* ProgressWheel1 = nullptr;
  Timer tmrProgressBar{this};
  Timer tmrAnswerDeadline{this};

  // True once the page has opened an offer or moved on.
  bool IsDone() const { return _done; }

protected:
  void Event_Open() override;

private:
  void Canvas2_Open();
  void tmrCheckForUpdate_Action();
  void tmrProgressBar_Action();
  void FWUpdate_ReturnUpdateInformation(bool freeOffered, bool paidOffered, const QString& freeVersion,
                                        const QString& freeDescription, const QString& freeDownloadUrl,
                                        bool freeForceUpdate, const QString& paidVersion,
                                        const QString& paidDescription, const QString& paidDownloadUrl,
                                        bool paidForceUpdate);
  void FWUpdate_Error(const QString& methodName, int number, const QString& text);
  void tmrAnswerDeadline_Action();
  // Marks the page done; false when it was done already.
  bool Finish();

  int _progressValue = 0;
  bool _done = false;
};
