#pragma once
// Tells the user that iTunes or the device's system is newer than the program
// supports, reports it to the server log, and offers quitting or the maker's
// web site, and, shown for a device chosen on the device list, the way back
// to that list.

#include "HelperWindowFWS.h"

#include <QUrl>

class QLabel;

class winNotCompatible : public HelperWindowFWS {
  Q_OBJECT
public:
  // `subject` is "iTunes", "iPhone" or "iPod"; logs the case at once.
  winNotCompatible(QString subject, QString expected, QString yours, QWidget* parent = nullptr);

  // "Back" (and Escape) closes the page, showing the page under it again; set before Show.
  void OfferBack() { _back = true; }
  std::shared_ptr<::Toolbar> Toolbar() override;
  void ToolbarAction(MainWindowFWSToolbar* toolbar, ToolItem* item) override;

  QLabel* StaticText1() const { return _staticText1; }
  // The server-log subject for a subject; empty for an unknown one.
  static QString LogSubject(const QString& subject);
  // The maker's web address, its host name and its bare domain, from the settings.
  static QUrl WebAddress();
  static QString SiteHostName();
  static QString SiteDomain();

protected:
  bool event(QEvent* event) override;

private:
  void StaticText1_Open();
  void FitText();

  QString mSubject;
  QString mExpectedVersion;
  QString mYourVersion;
  QLabel* _staticText1;
  bool _back = false;
};
