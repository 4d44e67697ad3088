/*
 * Builds the fixed-layout page that offers one update and wires its two buttons. The constructor
 * creates and anchors the widgets, then Fill writes the version, release notes and free or paid
 * text into them. The program icon is set only when Event_Open runs. Download Update opens a
 * DownloadUpdateWindowFWS with the address, force flag and expected digest kept here; Remind Me
 * Later opens the main window.
 */
#include "UpdateAvailiableWindowFWS.h"

#include "AppFWS.h"
#include "AppHelper.h"
#include "DownloadUpdateWindowFWS.h"
#include "PushButtonCrossPlatform.h"
#include "UncaughtExceptions.h"

#include <QLabel>
#include <QPixmap>
#include <QTextEdit>

namespace {

// Only the first occurrence is replaced: "A #x# b #x#" with "y" gives "A y b #x#". A text without
// the marker comes back unchanged.
QString ReplaceFirst(QString text, const QString& marker, const QString& by) {
  const qsizetype at = text.indexOf(marker);
  if (at >= 0) text.replace(at, marker.size(), by);
  return text;
}

} // namespace

UpdateAvailiableWindowFWS::UpdateAvailiableWindowFWS(bool isFree, const QString& version,
                                                     const QString& description, const QString& downloadUrl,
                                                     bool forceUpdate, const QString& downloadSha256)
    : mDownloadUrl(downloadUrl), mForceUpdate(forceUpdate), mDownloadSha256(downloadSha256) {
  setObjectName(QStringLiteral("UpdateAvailiableWindowFWS"));
  resize(kWidth, kHeight);
  using A = AnchoredLayout;

  Canvas2 = new QLabel(this);
  Canvas2->setObjectName(QStringLiteral("Canvas2"));
  Canvas2->setGeometry(20, 14, 64, 64);
  // The last argument is the label's top edge. Labels sit at 14, 41, 68, 96 and 138, each 20 high,
  // starting at x 96, right of the 64-pixel icon at x 20.
  txtHeadline =
      MakeText(QStringLiteral("txtHeadline"), QStringLiteral("A new version of #Program# is available!"), 14);
  QFont bold = txtHeadline->font();
  bold.setBold(true);
  txtHeadline->setFont(bold);
  txtNewVersion = MakeText(QStringLiteral("txtNewVersion"), QStringLiteral("Version x.y"), 41);
  txtCurrentVersion =
      MakeText(QStringLiteral("txtCurrentVersion"), QStringLiteral("You have version a.b"), 68);
  txtFreeOrPaid =
      MakeText(QStringLiteral("txtFreeOrPaid"), QStringLiteral("This is a #FreeOrPaid# update."), 96);
  StaticText4 = MakeText(QStringLiteral("StaticText4"), QStringLiteral("Release notes:"), 138);
  StackLines({txtHeadline, txtNewVersion, txtCurrentVersion, txtFreeOrPaid, StaticText4});

  txtDescription = new QTextEdit(this);
  txtDescription->setObjectName(QStringLiteral("txtDescription"));
  txtDescription->setGeometry(96, 158, 477, 195);
  txtDescription->setAcceptRichText(false);
  txtDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // This is the only widget anchored on all four edges, so it takes up any change of the page size
  // while the buttons keep to the bottom corners.
  LockToEdges(txtDescription, A::Left | A::Top | A::Right | A::Bottom);

  btnSkip = new PushButtonCrossPlatform(QStringLiteral("Remind Me Later"), this);
  btnSkip->setObjectName(QStringLiteral("btnSkip"));
  btnSkip->setGeometry(96, 365, 144, 26);
  LockToEdges(btnSkip, A::Left | A::Bottom);
  btnDownload = new PushButtonCrossPlatform(QStringLiteral("Download Update"), this);
  btnDownload->setObjectName(QStringLiteral("btnDownload"));
  btnDownload->setGeometry(430, 365, 143, 26);
  LockToEdges(btnDownload, A::Right | A::Bottom);
  // Tab order runs Download, then Remind Me Later, then the release notes.
  setTabOrder(btnDownload, btnSkip);
  setTabOrder(btnSkip, txtDescription);
  QObject::connect(btnDownload, &QPushButton::clicked, this,
                   [this] { platform::Guard([this] { btnDownload_Action(); }); });
  QObject::connect(btnSkip, &QPushButton::clicked, this,
                   [this] { platform::Guard([this] { btnSkip_Action(); }); });

  // Runs last because it writes into the widgets just created and may hide btnSkip.
  Fill(isFree, version, description);
}

UpdateAvailiableWindowFWS::~UpdateAvailiableWindowFWS() = default;

QLabel* UpdateAvailiableWindowFWS::MakeText(const QString& name, const QString& text, int top) {
  auto* label = new QLabel(text, this);
  label->setObjectName(name);
  // A server-supplied version with markup is shown literally.
  label->setTextFormat(Qt::PlainText);
  label->setGeometry(96, top, 477, 20);
  LockToEdges(label, AnchoredLayout::Left | AnchoredLayout::Top | AnchoredLayout::Right);
  return label;
}

void UpdateAvailiableWindowFWS::Fill(bool isFree, const QString& version, const QString& description) {
  // For a forced update only Download Update remains.
  if (mForceUpdate) btnSkip->setVisible(false);
  // Works on the placeholder text set in the constructor; a second call would find no marker and
  // keep the first name.
  txtHeadline->setText(
      ReplaceFirst(txtHeadline->text(), QStringLiteral("#Program#"), AppHelper::Name(AppAsFWS())));
  txtNewVersion->setText(QStringLiteral("Version ") + version);
  txtCurrentVersion->setText(QStringLiteral("You have version ") + AppAsFWS().VersionNumber());
  txtDescription->setPlainText(description);
  txtFreeOrPaid->setText(ReplaceFirst(txtFreeOrPaid->text(), QStringLiteral("#FreeOrPaid#"),
                                      isFree ? QStringLiteral("free") : QStringLiteral("paid")));
}

void UpdateAvailiableWindowFWS::Event_Open() {
  Canvas2_Open();
}

void UpdateAvailiableWindowFWS::Canvas2_Open() {
  const std::shared_ptr<Picture> icon = AppAsFWS().ReturnProgramIcon(64, 64);
  // With no icon returned, the label stays empty.
  if (icon) Canvas2->setPixmap(QPixmap::fromImage(icon->Image()));
}

void UpdateAvailiableWindowFWS::btnDownload_Action() {
  // Created with new and handed to Show(true); this page keeps no pointer to it.
  auto* page = new DownloadUpdateWindowFWS(mDownloadUrl, mForceUpdate, mDownloadSha256);
  page->Show(true);
}

void UpdateAvailiableWindowFWS::btnSkip_Action() {
  AppAsFWS().OpenMainWindow();
}
