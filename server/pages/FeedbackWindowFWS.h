#pragma once
// The window in which the user sends an e-mail address and a comment to the
// server ("FeedbackFWS"), through a server logger of its own. Shown modally
// through RunModal; a new window is made for every occasion. The submission is
// recorded (the "Feedback" marker) once, when the server answers.

#include "AnchoredLayout.h"
#include "FenwoldLogger.h"

#include <QDialog>

class PushButtonCrossPlatform;
class ProgressWheel;
class QLabel;
class QLineEdit;
class QTextEdit;

class FeedbackWindowFWS : public QDialog {
  Q_OBJECT
public:
  explicit FeedbackWindowFWS(QWidget* parent = nullptr);
  ~FeedbackWindowFWS() override;

  static constexpr int kWidth = 429;
  static constexpr int kHeight = 360;
  static const QString kDesignMessage;

  // Shown at the top instead of the design text; set before the window opens.
  QString Message;

  // Makes a window with `message` and shows it modally; returns when it has closed.
  static void ShowModalWindow(const QString& message);

  QLabel* txtMessage = nullptr;
  QLabel* canPicture = nullptr;
  QLabel* StaticText1 = nullptr;
  QLineEdit* txtEmail = nullptr;
  QLabel* StaticText2 = nullptr;
  QTextEdit* txtComment = nullptr;
  ProgressWheel* ProgressWheel1 = nullptr;
  PushButtonCrossPlatform* btnLater = nullptr;
  PushButtonCrossPlatform* btnSubmit = nullptr;
  FenwoldLogger Client1;

protected:
  // Title, picture, message and layout; runs once, when the window is first shown.
  virtual void Event_Open();
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

private:
  void MakeControls();
  QLabel* MakeText(const QString& name, const QString& text, const QRect& geometry);
  void PositionPictureAndText();
  void btnSubmit_Action();
  void btnLater_Action();
  void txtComment_TextChange();
  bool canPicture_MouseDown();
  void canPicture_MouseEnter();
  void canPicture_MouseExit();
  void Client1_LogMessage();

  AnchoredLayout _anchors{this};
  bool _opened = false;
  bool _recorded = false;
};
