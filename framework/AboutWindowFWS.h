/*
 * Declares a QDialog subclass that hands out its text labels and icon through read-only accessors.
 * Their open and mouse handlers, the layout helpers and the layout objects behind them stay
 * private. It overrides showEvent and leaves Event_Open for subclasses to override.
 */
#pragma once
// The About box: program icon, name, version, rights line and the company's
// name as a link to its web address. A free-standing modal window.

#include <QDialog>

class MouseLabel;
class AnchoredLayout;
class LineStack;
class QLabel;

class AboutWindowFWS : public QDialog {
  Q_OBJECT
public:
  explicit AboutWindowFWS(QWidget* parent = nullptr);

  QLabel* txtProgramName() const { return _txtProgramName; }
  QLabel* txtVersion() const { return _txtVersion; }
  QLabel* txtRights() const { return _txtRights; }
  // The link and the icon are MouseLabels, not QLabels: they are the two members given enter, exit
  // and mouse-down handlers below.
  MouseLabel* txtLink() const { return _txtLink; }
  MouseLabel* canProgramIcon() const { return _canProgramIcon; }

  static constexpr int DesignWidth = 416;
  static constexpr int DesignHeight = 188;

protected:
  void showEvent(QShowEvent* event) override;
  virtual void Event_Open();

private:
  void txtProgramName_Open();
  void txtVersion_Open();
  void txtLink_MouseEnter();
  void txtLink_MouseExit();
  bool txtLink_MouseDown(int x, int y);
  void canProgramIcon_MouseEnter();
  void canProgramIcon_MouseExit();
  bool canProgramIcon_MouseDown(int x, int y);
  void PositionPictureAndWindow();
  void FitHeight();
  QLabel* NewLabel(const QString& name, int top, int height, const QString& text);

  AnchoredLayout* _locks = nullptr;
  LineStack* _lines = nullptr;
  int _iconHeight = 0;
  QLabel* _txtProgramName = nullptr;
  QLabel* _txtVersion = nullptr;
  QLabel* _txtRights = nullptr;
  MouseLabel* _txtLink = nullptr;
  MouseLabel* _canProgramIcon = nullptr;
  bool _opened = false;
};
