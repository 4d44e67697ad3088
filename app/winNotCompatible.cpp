#include "winNotCompatible.h"

#include "AppFWS.h"
#include "UrlOpener.h"
#include "winNotCompatibleToolbar.h"

#include <QEvent>
#include <QLabel>
#include <algorithm>

namespace {
// The label's place as designed; it keeps this height wherever its text fits.
const QRect kLabelDesign(20, 14, 717, 102);
// Kept free under the label.
constexpr int kBottomMargin = 20;
} // namespace

winNotCompatible::winNotCompatible(QString subject, QString expected, QString yours, QWidget* parent)
    : HelperWindowFWS(parent), mSubject(std::move(subject)), mExpectedVersion(std::move(expected)),
      mYourVersion(std::move(yours)), _staticText1(new QLabel(this)) {
  App().ServerLoggerFWS().LogMessage(LogSubject(mSubject),
                                     QStringLiteral("Current Version: ") + mYourVersion +
                                         QStringLiteral(" Expected Version: ") + mExpectedVersion);
  resize(757, 136);
  _staticText1->setGeometry(kLabelDesign);
  LockToEdges(_staticText1, AnchoredLayout::All);
  // Versions come from devices and files: never read as markup.
  _staticText1->setTextFormat(Qt::PlainText);
  _staticText1->setAlignment(Qt::AlignCenter);
  _staticText1->setWordWrap(true);
  QFont f = _staticText1->font();
  f.setBold(true);
  f.setPointSize(20);
  _staticText1->setFont(f);
  StaticText1_Open();
  FitText();
}

// The page grows by what the wrapped text needs beyond the label's design
// height: at a large font, or with long versions, the message wraps to more
// lines than the design holds, and its centred text would lose its first and
// last lines. The host window makes room for the page's minimum height.
void winNotCompatible::FitText() {
  const int needed = std::max(kLabelDesign.height(), _staticText1->heightForWidth(_staticText1->width()));
  const int height = _staticText1->y() + needed + kBottomMargin;
  setMinimumHeight(height);
  // Until the page fills a window the user sized, the window takes the page's
  // size: a smaller font gives the designed size back.
  if (!IsLocked() && this->height() != height) resize(width(), height);
  // A page not shown gets no resize events: its locks would not move the label.
  _staticText1->resize(_staticText1->width(), this->height() - _staticText1->y() - kBottomMargin);
}

// The label's width follows the window's; its font, the desktop's, which may
// have changed while the page was not shown.
bool winNotCompatible::event(QEvent* event) {
  const bool handled = HelperWindowFWS::event(event);
  switch (event->type()) {
  case QEvent::Resize:
  case QEvent::LayoutRequest:
  case QEvent::FontChange:
  case QEvent::Show:
    FitText();
    break;
  default:
    break;
  }
  return handled;
}

QString winNotCompatible::LogSubject(const QString& subject) {
  if (subject == QLatin1String("iTunes")) return QStringLiteral("IncompatibleiTunesVersion");
  if (subject == QLatin1String("iPhone")) return QStringLiteral("IncompatibleiPhoneVersion");
  if (subject == QLatin1String("iPod")) return QStringLiteral("IncompatibleiPodVersion");
  return QString();
}

QUrl winNotCompatible::WebAddress() {
  if (!HasApp()) return {};
  auto* app = dynamic_cast<AppFWS*>(&App());
  return app ? QUrl(app->CompanyUrl) : QUrl();
}

QString winNotCompatible::SiteHostName() {
  return WebAddress().host();
}

QString winNotCompatible::SiteDomain() {
  QString host = SiteHostName();
  if (host.startsWith(QLatin1String("www."))) host.remove(0, 4);
  return host;
}

void winNotCompatible::StaticText1_Open() {
  _staticText1->setText(QStringLiteral("This program is designed to work with version ") + mExpectedVersion +
                        QStringLiteral(" of ") + mSubject + QStringLiteral(".\n") +
                        QStringLiteral("You are using version ") + mYourVersion + QStringLiteral(" of ") +
                        mSubject + QStringLiteral(".\n") + QStringLiteral("Please visit ") + SiteHostName() +
                        QStringLiteral(" to download a compatible version."));
}

std::shared_ptr<::Toolbar> winNotCompatible::Toolbar() {
  return std::make_shared<winNotCompatibleToolbar>(SiteDomain(), _back);
}

void winNotCompatible::ToolbarAction(MainWindowFWSToolbar*, ToolItem* item) {
  if (!item) return;
  if (item->Name() == QLatin1String("tbrBack")) {
    Close();
  } else if (item->Name() == QLatin1String("tbrClose")) {
    if (QWidget* host = window(); host && host != this) host->close();
  } else if (item->Name() == QLatin1String("tbrWebsite")) {
    UrlOpener::Open(WebAddress().toString());
  }
}
