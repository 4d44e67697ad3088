#include "App.h"

#include "AppHelper.h"
#include "CheckForUpdateFWS.h"
#include "Exceptions.h"
#include "FeedbackWindowFWS.h"
#include "MainWindowFWS.h"
#include "MenuBar1.h"
#include "QtImageFiles.h"
#include "Resources.h"
#include "iPhoneConnectionListener.h"
#include "iTunesClass.h"
#include "winNotCompatible.h"
#include "winSelectIDevice.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QTimer>

namespace {

// The same drawing as the desktop menu entry's icon.
const QString kProgramIconName = QStringLiteral("Snapwick_128x128");

// Pictures hold no transparency: the icon is laid on the windows' own
// background, where every window that shows it draws it.
std::shared_ptr<Picture> ProgramIconPicture() {
  const QImage icon = Resources::Picture(kProgramIconName, QSize(128, 128));
  if (icon.isNull()) return nullptr;
  QImage flat(icon.size(), QImage::Format_RGB32);
  flat.fill(QGuiApplication::palette().color(QPalette::Window));
  QPainter painter(&flat);
  painter.drawImage(0, 0, icon);
  painter.end();
  return std::make_shared<Picture>(flat);
}

} // namespace

const QString App::SupportedITunesVersion = QStringLiteral("10.2");

// The program links Qt Gui anyway: the export reads PNG renditions with the
// readers it has rather than loading them again from the image-file module.
App::App() {
  QtImageFiles::Install();
}
App::~App() = default;

int App::Exec() {
  SetApp(this);
  QTimer::singleShot(0, [this] { Open(); });
  const int status = QApplication::exec();
  // Also where the loop ended without the quit (a second copy that gives way).
  CloseToOtherThreads();
  MainWindowFWS::DestroyInstance();
  MenuBar1::DestroyInstance();
  // The phone watcher's thread ends here, not with the program's statics; a
  // phone it was connecting is left to the thread that asks it.
  iPhoneConnectionListener::End();
  return status;
}

void App::Event_OpenBefore() {
  SetServerLoggingOnFWS(true);
  FillCompanySettings();
  FillProgramSettings();
  MenuBarFWS = MenuBar1::Instance();
  EulaPicture = ProgramIcon;
  EulaPictureUrl = CompanyUrl;
  FeedbackAlwaysShow = true;
  FeedbackShowAtClose = true;
  FeedbackPicture = ProgramIcon;
  FeedbackPictureUrl = CompanyUrl;
  FeedbackErrorMessage =
      QStringLiteral("An unexpected error has occurred.  Please enter your email address and a "
                     "description of what exactly happened before this error occurred.");
  iTunes = ReadITunesLibrary();
}

void App::FillCompanySettings() {
  CompanyName = QStringLiteral("Quillmoor");
  SetCompanyEmail(QStringLiteral("support@quillmoor.com"));
  CompanyUrl = QStringLiteral("http://www.quillmoor.com");
  // The key and the server's address are the settings file's, never the code's.
  ReadServerSettings();
}

void App::FillProgramSettings() {
  SetProgramID(QStringLiteral("ARNUK10.2.0.1"));
  SetVersionNumber(QStringLiteral("10.2 Release 1"));
  ProgramIcon = ProgramIconPicture();
  // Every window of the program, and the window manager's task list, show it.
  QGuiApplication::setWindowIcon(Resources::Icon(kProgramIconName));
  ProgramYear = QStringLiteral("2011");
}

std::shared_ptr<iTunesClass> App::ReadITunesLibrary() {
  // A machine without iTunes, or with unreadable iTunes files, counts as one
  // with an empty version, which the version check lets through.
  try {
    return std::make_shared<iTunesClass>(true, false, false);
  } catch (const NilObjectException&) {
  } catch (const XmlException&) {
  } catch (const IOException&) {
  }
  return nullptr;
}

void App::Event_OpenMainWindow() {
  const QString version = iTunes ? iTunes->ApplicationVersion : QString();
  if (AppHelper::IsVersion1LessThanOrEqual(version, SupportedITunesVersion))
    (new winSelectIDevice())->Show(true);
  else
    (new winNotCompatible(QStringLiteral("iTunes"), SupportedITunesVersion, version))->Show(true);
}

HelperWindowFWS* App::NewCheckForUpdateFWS() {
  return new CheckForUpdateFWS();
}

void App::ShowFeedbackWindowFWS(const QString& message) {
  FeedbackWindowFWS::ShowModalWindow(message);
}
