#pragma once
// The agreement page, the first page while the user has not agreed yet:
// "Agree" remembers the agreement and goes on with the update check,
// "Disagree" quits.

#include "HelperWindowFWS.h"

class MouseLabel;
class PushButtonCrossPlatform;
class QPlainTextEdit;

class EulaWindowFWS : public HelperWindowFWS {
  Q_OBJECT
public:
  explicit EulaWindowFWS(QWidget* parent = nullptr);

  MouseLabel* canPicture() const { return _canPicture; }
  QPlainTextEdit* txtEula() const { return _txtEula; }
  PushButtonCrossPlatform* btnCancel() const { return _btnCancel; }
  PushButtonCrossPlatform* btnOk() const { return _btnOk; }

  // The built-in agreement for the company's address, the program's name and
  // the company's name.
  static QString StandardText(const QString& displayUrl, const QString& programName,
                              const QString& companyName);

  static constexpr int DesignWidth = 455;
  static constexpr int DesignHeight = 477;

protected:
  void Event_Open() override;

private:
  void SetEulaText();
  void btnOk_Action();
  void btnCancel_Action();
  void canPicture_Open();
  void canPicture_MouseEnter();
  void canPicture_MouseExit();
  bool canPicture_MouseDown(int x, int y);

  MouseLabel* _canPicture = nullptr;
  QPlainTextEdit* _txtEula = nullptr;
  PushButtonCrossPlatform* _btnCancel = nullptr;
  PushButtonCrossPlatform* _btnOk = nullptr;
};
