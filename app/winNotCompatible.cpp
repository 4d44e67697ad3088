#include "winNotCompatible.h"

#include "AppFWS.h"
#include "DesktopOpener.h"
#include "winNotCompatibleToolbar.h"

#include <QLabel>

winNotCompatible::winNotCompatible(QString subject, QString expected, QString yours, QWidget* parent)
    : HelperWindowFWS(parent), mSubject(std::move(subject)), mExpectedVersion(std::move(expected)),
      mYourVersion(std::move(yours)), _staticText1(new QLabel(this)) {
  App().ServerLoggerFWS().LogMessage(LogSubject(mSubject),
                                     QStringLiteral("Current Version: ") + mYourVersion +
                                         QStringLiteral(" Expected Version: ") + mExpectedVersion);
  resize(757, 136);
  _staticText1->setGeometry(20, 14, 717, 102);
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
  return std::make_shared<winNotCompatibleToolbar>(SiteDomain());
}

void winNotCompatible::ToolbarAction(MainWindowFWSToolbar*, ToolItem* item) {
  if (!item) return;
  if (item->Name() == QLatin1String("tbrClose")) {
    if (QWidget* host = window(); host && host != this) host->close();
  } else if (item->Name() == QLatin1String("tbrWebsite")) {
    DesktopOpener::OpenUrl(WebAddress());
  }
}
