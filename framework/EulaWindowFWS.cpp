/*
 * Builds the agreement page at fixed positions within a 455 by 477 design and locks the text box
 * and the buttons to the page's edges. On open it fills in the icon and the agreement text. The
 * text is the application's own EulaText when one is set; otherwise StandardText builds it from
 * the company's address, the program's name and the company's name. The icon opens EulaPictureUrl
 * when one is set.
 */
#include "EulaWindowFWS.h"

#include "AppFWS.h"
#include "FWSPrefs.h"
#include "MouseLabel.h"
#include "PushButtonCrossPlatform.h"
#include "UncaughtExceptions.h"
#include "UrlOpener.h"

#include <QPixmap>
#include <QPlainTextEdit>

namespace {
// A plain newline ends each line of StandardText; two of them end a paragraph.
const QString kEol = QStringLiteral("\n");
} // namespace

EulaWindowFWS::EulaWindowFWS(QWidget* parent) : HelperWindowFWS(parent) {
  setObjectName(QStringLiteral("EulaWindowFWS"));
  resize(DesignWidth, DesignHeight);

  _canPicture = new MouseLabel(this);
  _canPicture->setObjectName(QStringLiteral("canPicture"));
  // 163 + 128 + 164 = 455, so the 128-pixel icon sits centred in the design width.
  _canPicture->setGeometry(163, 14, 128, 128);
  _canPicture->OnMouseEnter = [this] { canPicture_MouseEnter(); };
  _canPicture->OnMouseExit = [this] { canPicture_MouseExit(); };
  _canPicture->OnMouseDown = [this](int x, int y) { return canPicture_MouseDown(x, y); };

  _txtEula = new QPlainTextEdit(this);
  _txtEula->setObjectName(QStringLiteral("txtEula"));
  // 6 + 443 + 6 = 455 gives equal side margins, and the bottom at 154 + 280 = 434 leaves room for
  // the buttons at 443.
  _txtEula->setGeometry(6, 154, 443, 280);
  _txtEula->setReadOnly(true);
  // Tab moves the focus on to the buttons instead of being typed. Lines wrap at the widget's
  // width, so no horizontal bar is needed.
  _txtEula->setTabChangesFocus(true);
  _txtEula->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  _txtEula->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  QFont font = _txtEula->font();
  font.setPointSize(12);
  _txtEula->setFont(font);
  _txtEula->setStyleSheet(QStringLiteral("QPlainTextEdit { color: black; background: white; }"));

  _btnCancel = new PushButtonCrossPlatform(QStringLiteral("Disagree"), this);
  _btnCancel->setObjectName(QStringLiteral("btnCancel"));
  _btnCancel->setGeometry(6, 443, 80, 26);
  _btnOk = new PushButtonCrossPlatform(QStringLiteral("Agree"), this);
  _btnOk->setObjectName(QStringLiteral("btnOk"));
  // 369 + 80 + 6 = 455 mirrors Disagree's 6-pixel left margin; 443 + 26 = 469 leaves 8 pixels
  // below the buttons in the height of 477.
  _btnOk->setGeometry(369, 443, 80, 26);
  using A = AnchoredLayout;
  // The text grows with the page on every side, while each button stays in its own bottom corner.
  LockToEdges(_txtEula, A::All);
  LockToEdges(_btnCancel, A::Left | A::Bottom);
  LockToEdges(_btnOk, A::Right | A::Bottom);
  for (auto* button : {_btnCancel, _btnOk}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  connect(_btnOk, &QPushButton::clicked, this, [this] { platform::Guard([this] { btnOk_Action(); }); });
  connect(_btnCancel, &QPushButton::clicked, this,
          [this] { platform::Guard([this] { btnCancel_Action(); }); });
}

void EulaWindowFWS::Event_Open() {
  // Both steps read the application's fields when the page opens, not when it is built, so values
  // set after construction still show.
  canPicture_Open();
  SetEulaText();
}

void EulaWindowFWS::SetEulaText() {
  const AppFWS& app = AppAsFWS();
  // An empty EulaText, including one never set, selects the built-in text.
  if (!app.EulaText.isEmpty()) {
    _txtEula->setPlainText(app.EulaText);
    return;
  }
  _txtEula->setPlainText(StandardText(app.DisplayCompanyUrl(), app.ProgramName(), app.CompanyName));
}

QString EulaWindowFWS::StandardText(const QString& displayUrl, const QString& programName,
                                    const QString& companyName) {
  QString t;
  // Every paragraph but the last ends with two newlines, so the text has no blank line at its end.
  t += QStringLiteral("Non-Exclusive License") + kEol + kEol;
  t += QStringLiteral("For more information about this licence please visit ") + displayUrl +
       QStringLiteral(".") + kEol + kEol;
  t += QStringLiteral("This licence covers the program (") + programName +
       QStringLiteral("), called the Software from here on.") + kEol + kEol;
  t += QStringLiteral("You may:") + kEol +
       QStringLiteral("- use the Software on any computer that you own or control.") + kEol + kEol;
  t += QStringLiteral("You may not:") + kEol;
  t += QStringLiteral("- change, translate, disassemble or decompile the Software;") + kEol;
  t += QStringLiteral("- make works derived from the Software;") + kEol;
  t += QStringLiteral("- remove any proprietary notice or label from the Software.") + kEol + kEol;
  t += QStringLiteral("TERMINATION") + kEol +
       QStringLiteral(
           "This licence ends by itself as soon as you do not keep to its terms. You must then destroy "
           "every copy of the Software.") +
       kEol + kEol;
  t += QStringLiteral("FEEDBACK") + kEol +
       QStringLiteral("The Software sends its error and log files to its maker so that it can be improved.") +
       kEol + kEol;
  t += QStringLiteral("DISCLAIMER OF WARRANTY") + kEol +
       QStringLiteral(
           "The Software is provided as is, without warranty of any kind. You bear the whole risk of "
           "using it. Should it prove faulty, you, and not ") +
       companyName + QStringLiteral(", bear the whole cost of any service or repair.") + kEol + kEol;
  // The company name is upper-cased so that it runs on in the capitals of the sentence after it.
  t += companyName.toUpper() +
       QStringLiteral(" SHALL NOT BE LIABLE FOR ANY DAMAGES WHATSOEVER ARISING OUT OF THE USE OF, OR THE "
                      "INABILITY TO USE, THE SOFTWARE.") +
       kEol + kEol;
  t += QStringLiteral("Title, ownership and intellectual-property rights in the Software remain with ") +
       companyName +
       QStringLiteral(". The Software is protected by copyright law and international treaties.");
  return t;
}

void EulaWindowFWS::btnOk_Action() {
  // The agreement is stored before the update check is shown.
  FWSPrefs::MarkEulaAgreed();
  AppAsFWS().ShowCheckForUpdate();
}

void EulaWindowFWS::btnCancel_Action() {
  AppAsFWS().Quit();
}

void EulaWindowFWS::canPicture_Open() {
  // Asks for an icon at the label's size, 128 by 128 as set in the constructor; when no icon comes
  // back, the label stays empty.
  if (const auto icon = AppAsFWS().ReturnProgramIcon(_canPicture->width(), _canPicture->height()))
    _canPicture->setPixmap(QPixmap::fromImage(icon->Image()));
}

void EulaWindowFWS::canPicture_MouseEnter() {
  // The hand cursor appears only when a click would open an address; MouseExit restores the arrow
  // under the same test.
  if (!AppAsFWS().EulaPictureUrl.isEmpty()) _canPicture->setCursor(Qt::PointingHandCursor);
}

void EulaWindowFWS::canPicture_MouseExit() {
  if (!AppAsFWS().EulaPictureUrl.isEmpty()) _canPicture->setCursor(Qt::ArrowCursor);
}

// The position is ignored: a press anywhere on the icon opens the address.
bool EulaWindowFWS::canPicture_MouseDown(int, int) {
  const QString url = AppAsFWS().EulaPictureUrl;
  if (!url.isEmpty()) UrlOpener::Open(url);
  return false;
}
