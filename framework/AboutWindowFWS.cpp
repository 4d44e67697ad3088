#include "AboutWindowFWS.h"

#include "AnchoredLayout.h"
#include "AppFWS.h"
#include "LineStack.h"
#include "MouseLabel.h"
#include "UrlOpener.h"

#include <QPixmap>

namespace {
// Replaces the first occurrence only; a text without it stays as it is.
QString ReplaceFirst(QString text, const QString& placeholder, const QString& value) {
  const qsizetype at = text.indexOf(placeholder);
  if (at >= 0) text.replace(at, placeholder.size(), value);
  return text;
}
} // namespace

AboutWindowFWS::AboutWindowFWS(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AboutWindowFWS"));
  setWindowTitle(QStringLiteral("About"));
  // With CustomizeWindowHint only the listed hints apply, so the dialog has a title and a close
  // button but no minimise or maximise button.
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  // Only the starting size: FitHeight later changes the height, never the width.
  setFixedSize(DesignWidth, DesignHeight);

  _txtProgramName = NewLabel(QStringLiteral("txtProgramName"), 14, 22, QStringLiteral("Program Name"));
  QFont bold = _txtProgramName->font();
  bold.setBold(true);
  _txtProgramName->setFont(bold);
  _txtProgramName->setWordWrap(true);
  _txtVersion = NewLabel(QStringLiteral("txtVersion"), 49, 20, QStringLiteral("Version"));
  // The #Year# and #Company# placeholders stay in the text until Event_Open replaces the first of
  // each.
  _txtRights =
      NewLabel(QStringLiteral("txtRights"), 84, 20, QStringLiteral("Copyright \u00A9 #Year# #Company#"));

  _txtLink = new MouseLabel(this);
  _txtLink->setObjectName(QStringLiteral("txtLink"));
  _txtLink->setGeometry(0, 119, DesignWidth, 21);
  _txtLink->setText(QStringLiteral("#Company#"));
  _txtLink->setTextFormat(Qt::PlainText);
  _txtLink->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  _txtLink->setWordWrap(true);
  // Blue marks the label as a link; the mouse handlers add the underline and the hand cursor while
  // it is hovered.
  _txtLink->setStyleSheet(QStringLiteral("color: rgb(0, 0, 255);"));
  _txtLink->OnMouseEnter = [this] { txtLink_MouseEnter(); };
  _txtLink->OnMouseExit = [this] { txtLink_MouseExit(); };
  _txtLink->OnMouseDown = [this](int x, int y) { return txtLink_MouseDown(x, y); };

  _canProgramIcon = new MouseLabel(this);
  _canProgramIcon->setObjectName(QStringLiteral("canProgramIcon"));
  // A starting place only; PositionPictureAndWindow moves and sizes it to the program icon when
  // there is one.
  _canProgramIcon->setGeometry(470, 10, 128, 128);
  _canProgramIcon->OnMouseEnter = [this] { canProgramIcon_MouseEnter(); };
  _canProgramIcon->OnMouseExit = [this] { canProgramIcon_MouseExit(); };
  _canProgramIcon->OnMouseDown = [this](int x, int y) { return canProgramIcon_MouseDown(x, y); };

  _locks = new AnchoredLayout(this);
  _locks->Track(_canProgramIcon, AnchoredLayout::Left);
  // The lines stand under the icon, each as tall as its font needs; the window
  // is as tall as the icon and the lines.
  _lines = new LineStack(this, _locks, {_txtProgramName, _txtVersion, _txtRights, _txtLink});
  _lines->Placed = [this] { FitHeight(); };
}

void AboutWindowFWS::FitHeight() {
  // For example, a 128-pixel icon and lines grown by 10 pixels give DesignHeight + 138.
  const int height = DesignHeight + _iconHeight + _lines->Grown();
  // Skips the resize when the height already matches.
  if (height != this->height()) setFixedSize(width(), height);
}

QLabel* AboutWindowFWS::NewLabel(const QString& name, int top, int height, const QString& text) {
  auto* label = new QLabel(text, this);
  label->setObjectName(name);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setGeometry(0, top, DesignWidth, height);
  return label;
}

void AboutWindowFWS::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // showEvent runs on every show; the flag makes the filling run once, so the placeholders are
  // replaced and the icon placed only on the first.
  if (_opened) return;
  _opened = true;
  txtProgramName_Open();
  txtVersion_Open();
  // Runs after the name and version are set, so the lines are measured with their final texts.
  Event_Open();
}

void AboutWindowFWS::txtProgramName_Open() {
  _txtProgramName->setText(AppAsFWS().ProgramName());
}

void AboutWindowFWS::txtVersion_Open() {
  _txtVersion->setText(QStringLiteral("v") + AppAsFWS().VersionNumber());
}

void AboutWindowFWS::Event_Open() {
  const AppFWS& app = AppAsFWS();
  setWindowTitle(QStringLiteral("About ") + app.ProgramName());
  // Without a program icon the icon label stays empty at its starting place.
  if (app.ProgramIcon) PositionPictureAndWindow();
  _txtRights->setText(
      ReplaceFirst(ReplaceFirst(_txtRights->text(), QStringLiteral("#Year#"), app.ProgramYear),
                   QStringLiteral("#Company#"), app.CompanyName));
  _txtLink->setText(ReplaceFirst(_txtLink->text(), QStringLiteral("#Company#"), app.CompanyName));
  // Applied last, after every text is final, so each line's height fits its real text.
  _lines->Apply();
}

void AboutWindowFWS::PositionPictureAndWindow() {
  const QImage& icon = AppAsFWS().ProgramIcon->Image();
  // Centres the icon: a 600-wide window and a 128-wide icon give (600 - 128) / 2 = 236.
  const int left = static_cast<int>((width() - icon.width()) / 2.0);
  _canProgramIcon->setGeometry(left, 10, icon.width(), icon.height());
  _canProgramIcon->setPixmap(QPixmap::fromImage(icon));
  _iconHeight = icon.height();
  // Moves the lines down by the icon's height so they stand under it.
  _lines->SetOffset(_iconHeight);
  // A shown window may hear of its new size only later.
  _locks->Apply();
}

void AboutWindowFWS::txtLink_MouseEnter() {
  _txtLink->setCursor(Qt::PointingHandCursor);
  QFont font = _txtLink->font();
  font.setUnderline(true);
  _txtLink->setFont(font);
}

void AboutWindowFWS::txtLink_MouseExit() {
  _txtLink->setCursor(Qt::ArrowCursor);
  QFont font = _txtLink->font();
  font.setUnderline(false);
  _txtLink->setFont(font);
}

bool AboutWindowFWS::txtLink_MouseDown(int, int) {
  UrlOpener::Open(AppAsFWS().CompanyUrl);
  return false;
}

void AboutWindowFWS::canProgramIcon_MouseEnter() {
  // The hand cursor appears only when there is a feedback URL to open.
  if (!AppAsFWS().FeedbackPictureUrl.isEmpty()) _canProgramIcon->setCursor(Qt::PointingHandCursor);
}

void AboutWindowFWS::canProgramIcon_MouseExit() {
  if (!AppAsFWS().FeedbackPictureUrl.isEmpty()) _canProgramIcon->setCursor(Qt::ArrowCursor);
}

bool AboutWindowFWS::canProgramIcon_MouseDown(int, int) {
  const QString url = AppAsFWS().FeedbackPictureUrl;
  // An empty feedback URL makes a click do nothing.
  if (!url.isEmpty()) UrlOpener::Open(url);
  return false;
}
