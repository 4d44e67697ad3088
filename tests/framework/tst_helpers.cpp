// The application object's settings and services, the helper modules and the
// modal-window wrapper.

#include "AppFWS.h"
#include "AppHelper.h"
#include "Completion.h"
#include "Cooperative.h"
#include "Exceptions.h"
#include "FolderItemHelper.h"
#include "OsRelease.h"
#include "RunModal.h"
#include "Settings.h"
#include "StaticTextHeight.h"
#include "SystemInformation.h"
#include "SystemServerSettings.h"
#include "TestApp.h"
#include "Thread.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Makes the parent folders first. QVERIFY in a void helper returns only from the helper, not from
// the calling test.
void WriteFile(const QString& path, const QByteArray& data = "x") {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(data);
}

// Keeps only the subjects, the same way for both logging calls.
class CountingLog : public ServerLog {
public:
  void LogMessage(const QString& subject, const QString&) override { Subjects << subject; }
  void LogMessageSynchronous(const QString& subject, const QString&) override { Subjects << subject; }
  QStringList Subjects;
};

} // namespace

class HelpersTest : public QObject {
  Q_OBJECT

private:
  // Temporary home for the whole test case; the data and config folders are pointed inside it.
  QTemporaryDir _home;

private slots:
  // Runs before any test, so every application-data path below resolves under the data folder of
  // _home.
  void initTestCase() {
    QVERIFY(_home.isValid());
    qputenv("XDG_DATA_HOME", QFile::encodeName(_home.filePath("data")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(_home.filePath("config")));
  }

  // Rows give version1, version2 and whether version1 ≤ version2. Parts compare as numbers (7.10 >
  // 7.9), and a missing or empty part counts as 0. Letters after a part's digits are ignored, so
  // 9.2b reads as 9.2. The first part that differs decides: 10.3 against 10.2.9 ends on 3 > 2.
  void versionComparison_data() {
    QTest::addColumn<QString>("version1");
    QTest::addColumn<QString>("version2");
    QTest::addColumn<bool>("lessOrEqual");
    QTest::newRow("third part decides") << "10.2"
                                        << "10.2.1" << true;
    QTest::newRow("swapped") << "10.2.1"
                             << "10.2" << false;
    QTest::newRow("equal") << "10.2"
                           << "10.2" << true;
    QTest::newRow("missing part is 0") << "10.2"
                                       << "10.2.0" << true;
    QTest::newRow("missing part is 0, swapped") << "10.2.0"
                                                << "10.2" << true;
    QTest::newRow("second part decides") << "10.1.2"
                                         << "10.2" << true;
    QTest::newRow("later parts not looked at") << "10.3"
                                               << "10.2.9" << false;
    QTest::newRow("numbers, not text") << "7.10"
                                       << "7.9" << false;
    QTest::newRow("leading zero") << "10.02"
                                  << "10.2" << true;
    QTest::newRow("empty first") << ""
                                 << "10.2" << true;
    QTest::newRow("empty second") << "10.2"
                                  << "" << false;
    QTest::newRow("both empty") << ""
                                << "" << true;
    QTest::newRow("empty middle part") << "10..2"
                                       << "10.0.2" << true;
    QTest::newRow("letters after the number") << "9.2b"
                                              << "9.10" << true;
    QTest::newRow("no number at all is 0") << "abc"
                                           << "0.0.1" << true;
    QTest::newRow("newer iTunes refused") << "10.3.1"
                                          << "10.2.2" << false;
  }
  void versionComparison() {
    QFETCH(QString, version1);
    QFETCH(QString, version2);
    QFETCH(bool, lessOrEqual);
    QCOMPARE(AppHelper::IsVersion1LessThanOrEqual(version1, version2), lessOrEqual);
  }

  // Text is cut only when there is a third part: "10.6.8\n" loses ".8\n", but "10.4\n" has no
  // second dot and comes back with its line break.
  void systemVersionReduction_data() {
    QTest::addColumn<QString>("full");
    QTest::addColumn<QString>("general");
    QTest::newRow("three parts") << "10.6.8"
                                 << "10.6";
    QTest::newRow("three parts and a line break") << "10.6.8\n"
                                                  << "10.6";
    QTest::newRow("two parts keep their tail") << "10.4\n"
                                               << "10.4\n";
    QTest::newRow("one part") << "12"
                              << "12";
    QTest::newRow("one part and a line break") << "10\n"
                                               << "10\n";
    QTest::newRow("empty") << ""
                           << "";
  }
  void systemVersionReduction() {
    QFETCH(QString, full);
    QFETCH(QString, general);
    QCOMPARE(SystemInformation::FirstTwoParts(full), general);
  }

  void systemVersionComesFromOsRelease() {
    // The independent reading: VERSION_ID of os-release, quotes taken off.
    QString expected;
    // The first of the two files that opens decides, even if it has no VERSION_ID; mid(11) skips
    // "VERSION_ID=".
    for (const QString& path : {QStringLiteral("/etc/os-release"), QStringLiteral("/usr/lib/os-release")}) {
      QFile file(path);
      if (!file.open(QIODevice::ReadOnly)) continue;
      for (const QByteArray& line : file.readAll().split('\n'))
        if (line.startsWith("VERSION_ID=")) expected = QString::fromUtf8(line.mid(11)).remove(u'"');
      break;
    }
    QCOMPARE(SystemInformation::MacOSVersion(), expected);
    // The general form keeps at most one dot.
    QVERIFY(SystemInformation::MacOSVersionGeneral().count(u'.') <= 1);
  }

  // Read from the file as the shell would; no VERSION_ID gives empty text.
  void systemVersionOfAnOsRelease_data() {
    QTest::addColumn<QByteArray>("osRelease");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("general");
    // Values are read as a shell would: double or single quotes taken off, an escaped quote kept
    // as a quote, and a commented-out line ignored.
    QTest::newRow("Debian") << QByteArray(
                                   "PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nVERSION_ID=\"12\"\n")
                            << "12"
                            << "12";
    QTest::newRow("unquoted, three parts") << QByteArray("NAME=Alpine\nVERSION_ID=3.18.4\n") << "3.18.4"
                                           << "3.18";
    QTest::newRow("single quotes") << QByteArray("VERSION_ID='22.04'\n") << "22.04"
                                   << "22.04";
    QTest::newRow("escaped quote") << QByteArray("VERSION_ID=\"1\\\"2\"\n") << "1\"2"
                                   << "1\"2";
    QTest::newRow("no VERSION_ID (a rolling release)")
        << QByteArray("NAME=\"Arch Linux\"\nID=arch\nBUILD_ID=rolling\n") << ""
        << "";
    QTest::newRow("only in a comment") << QByteArray("# VERSION_ID=9\nID=x\n") << ""
                                       << "";
    QTest::newRow("empty file") << QByteArray() << ""
                                << "";
  }
  void systemVersionOfAnOsRelease() {
    QFETCH(QByteArray, osRelease);
    QFETCH(QString, version);
    QFETCH(QString, general);
    QTemporaryDir dir;
    QFile file(dir.filePath("os-release"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(osRelease);
    file.close();
    // The first path does not exist, so reading falls through to the second; SetFiles({}) at the
    // end undoes the override.
    OsRelease::SetFiles({dir.filePath("missing"), file.fileName()});
    QCOMPARE(SystemInformation::MacOSVersion(), version);
    QCOMPARE(SystemInformation::MacOSVersionGeneral(), general);
    // The server settings report the same general version.
    QCOMPARE(SystemServerSettings().MacOSVersionGeneral(), general);
    OsRelease::SetFiles({});
  }

  void programNameKeepsItsDots_data() {
    QTest::addColumn<QString>("executable");
    QTest::newRow("plain") << "Snapwick";
    QTest::newRow("with dots") << "Snap.wick.bin";
  }
  // The executable name is used whole, dots included, both as the program name and in the data
  // folder's name, which adds a space and the version.
  void programNameKeepsItsDots() {
    QFETCH(QString, executable);
    TestApp app(executable);
    QCOMPARE(AppHelper::Name(app), executable);
    QCOMPARE(app.ProgramName(), executable);
    QCOMPARE(app.ApplicationData().Name(), executable + " 10.2 Release 1");
  }

  // A second call returns the same folder and keeps the files written into it. With an empty
  // version the name still ends in the space before it.
  void dataFolderIsMadeOnceAndKept() {
    TestApp app;
    const FolderItem first = AppHelper::ApplicationData(app);
    QVERIFY(first.Directory());
    QCOMPARE(first.Parent().NativePath(), QDir::cleanPath(_home.filePath("data")));
    WriteFile(first.NativePath() + "/Prefs");
    const FolderItem second = AppHelper::ApplicationData(app);
    QCOMPARE(second, first);
    QVERIFY(QFile::exists(second.NativePath() + "/Prefs"));

    app.SetVersionNumber(QString());
    QCOMPARE(AppHelper::ApplicationData(app).Name(), QStringLiteral("Snapwick "));
  }

  // ApplicationData needs the framework's own application class; a StandInApp makes it throw
  // IllegalCastException.
  void dataFolderNeedsTheFrameworkApplication() {
    StandInApp other(FolderItem(_home.filePath("standin")));
    QVERIFY_THROWS_EXCEPTION(IllegalCastException, AppHelper::ApplicationData(other));
  }

  // Temp sits directly inside the data folder, and TempFolder makes it again after it is deleted.
  void tempFolderComesBackAfterDeletion() {
    TestApp app;
    const FolderItem temp = app.TempFolder();
    QCOMPARE(temp.Name(), QStringLiteral("Temp"));
    QCOMPARE(temp.Parent(), app.ApplicationData());
    FolderItemHelper::DeleteAll(temp);
    QVERIFY(!temp.Exists());
    QVERIFY(app.TempFolder().Directory());
  }

  // Nested folders, a hidden file and an empty folder all go, along with the root itself.
  void deleteAllEmptiesATree() {
    const QString root = _home.filePath("tree");
    WriteFile(root + "/a/b/c/deep.txt");
    WriteFile(root + "/a/b/.hidden");
    WriteFile(root + "/a/top.jpg");
    WriteFile(root + "/z.txt");
    QDir().mkpath(root + "/empty");
    FolderItemHelper::DeleteAll(FolderItem(root));
    QVERIFY(!QFileInfo::exists(root));
  }

  // A file given as the root is removed, a path that does not exist is no error, and a null
  // FolderItem throws NilObjectException.
  void deleteAllTakesAFileOrNothing() {
    const QString file = _home.filePath("single.txt");
    WriteFile(file);
    FolderItemHelper::DeleteAll(FolderItem(file));
    QVERIFY(!QFileInfo::exists(file));
    FolderItemHelper::DeleteAll(FolderItem(_home.filePath("never-there")));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, FolderItemHelper::DeleteAll(FolderItem()));
  }

  // Links to a folder and to a file are removed as links; the file they point to outside the tree
  // stays.
  void deleteAllNeverFollowsALinkOut() {
    const QString outside = _home.filePath("outside");
    WriteFile(outside + "/precious.txt");
    const QString root = _home.filePath("withlink");
    QDir().mkpath(root);
    QVERIFY(QFile::link(outside, root + "/link"));
    QVERIFY(QFile::link(outside + "/precious.txt", root + "/filelink"));
    FolderItemHelper::DeleteAll(FolderItem(root));
    QVERIFY(!QFileInfo::exists(root));
    QVERIFY(QFile::exists(outside + "/precious.txt"));
  }

  // The height grows as the width shrinks and ignores the label's own height (20 or 300 gives the
  // same). It grows with the font, and a null label throws.
  void labelHeightFollowsTheWidth() {
    QLabel label(QStringLiteral("Please enter your email address and a description of what exactly "
                                "happened before this error occurred."));
    label.resize(500, 20);
    const int wide = StaticTextHeight::ReturnStaticTextHeight(&label);
    QVERIFY(wide > 0);
    label.resize(120, 20);
    const int narrow = StaticTextHeight::ReturnStaticTextHeight(&label);
    QVERIFY2(narrow > wide, qPrintable(QStringLiteral("%1 vs %2").arg(narrow).arg(wide)));
    label.resize(120, 300);
    QCOMPARE(StaticTextHeight::ReturnStaticTextHeight(&label), narrow);
    QFont bigger = label.font();
    bigger.setPointSize(bigger.pointSize() * 2);
    label.setFont(bigger);
    QVERIFY(StaticTextHeight::ReturnStaticTextHeight(&label) > narrow);
    QVERIFY_THROWS_EXCEPTION(NilObjectException, StaticTextHeight::ReturnStaticTextHeight(nullptr));
  }

  // Every text setting starts empty and every picture and logger null. Server logging is on, but
  // no logger is set, and the default one takes a message without failing.
  void freshApplicationObjectHasItsDefaults() {
    TestApp app;
    for (const QString* text :
         {&app.CompanyKey, &app.CompanyName, &app.CompanyUrl, &app.ProgramYear, &app.EulaPictureUrl,
          &app.FeedbackPictureUrl, &app.FeedbackErrorMessage, &app.FeedbackRegularMessage, &app.ServerUrl,
          &app.XMLRPCVersion, &app.EulaText, &app.ProgramEncryptionSeed})
      QVERIFY(text->isEmpty());
    QVERIFY(app.ProgramID().isEmpty());
    QVERIFY(app.CompanyEmail().isEmpty());
    QVERIFY(!app.ProgramIcon && !app.EulaPicture && !app.FeedbackPicture && !app.Logger &&
            !app.LoggerFWSSystem);
    QVERIFY(!app.FeedbackShowAtClose && !app.FeedbackAlwaysShow);
    QVERIFY(app.ServerLoggingOnFWS());
    QVERIFY(!app.HasServerLoggerFWS());
    app.ServerLoggerFWS().LogMessage("ProgramCloseFWS", {}); // sends nothing, fails nothing

    auto log = std::make_shared<CountingLog>();
    app.SetServerLoggerFWS(log);
    // App() reaches the object the constructor registered with SetApp, so this call goes to the
    // logger set on app.
    App().ServerLoggerFWS().LogMessageSynchronous("ProgramCloseFWS", {});
    QCOMPARE(log->Subjects, QStringList{"ProgramCloseFWS"});

    app.OpenMainWindow();
    QCOMPARE(app.MainWindowOpenings, 1);
    // The version "10.2 Release 1" gives the long form 10.2.0, with the missing third part as 0,
    // and the short form 10.2.
    QCOMPARE(app.LongVersion(), QStringLiteral("10.2.0"));
    QCOMPARE(app.ShortVersion(), QStringLiteral("10.2"));
  }

  // An empty settings file leaves CompanyKey empty and ServerUrl at its default; values written
  // afterwards are picked up by the next read. SetFilePath({}) at the end undoes the path.
  void serverSettingsComeFromTheSettingsFile() {
    const QString ini = _home.filePath("settings/Snapwick.ini");
    Settings::SetFilePath(ini);
    TestApp app;
    app.ReadServerSettings();
    QVERIFY(app.CompanyKey.isEmpty());
    QCOMPARE(app.ServerUrl, AppFWS::DefaultServerUrl);

    Settings::SetValue(AppFWS::CompanyKeySettingKey, QStringLiteral("k3y-from-file"));
    Settings::SetValue(AppFWS::ServerUrlSettingKey, QStringLiteral("http://127.0.0.1:8123/RPC2"));
    app.ReadServerSettings();
    QCOMPARE(app.CompanyKey, QStringLiteral("k3y-from-file"));
    QCOMPARE(app.ServerUrl, QStringLiteral("http://127.0.0.1:8123/RPC2"));
    Settings::SetFilePath({});
  }

  void companyUrlForDisplay_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("shown");
    QTest::newRow("prefix") << "http://www.quillmoor.com"
                            << "quillmoor.com";
    QTest::newRow("no prefix") << "https://quillmoor.com/x"
                               << "https://quillmoor.com/x";
    QTest::newRow("twice, first only") << "http://www.a.com/http://www.b"
                                       << "a.com/http://www.b";
    QTest::newRow("in the middle") << "see http://www.a.com"
                                   << "see a.com";
    QTest::newRow("empty") << ""
                           << "";
  }
  void companyUrlForDisplay() {
    QFETCH(QString, url);
    QFETCH(QString, shown);
    TestApp app;
    app.CompanyUrl = url;
    QCOMPARE(app.DisplayCompanyUrl(), shown);
  }

  // No icon gives null. The 128-pixel icon scaled to 64 keeps red at its corner while the original
  // stays 128 wide, and a zero width gives null.
  void programIconIsScaled() {
    TestApp app;
    QVERIFY(!app.ReturnProgramIcon(64, 64));
    QImage image(128, 128, QImage::Format_RGB32);
    image.fill(Qt::red);
    image.setPixel(127, 127, qRgb(0, 0, 255));
    app.ProgramIcon = std::make_shared<Picture>(image);
    const auto icon = app.ReturnProgramIcon(64, 64);
    QVERIFY(icon);
    QCOMPARE(QSize(icon->Width(), icon->Height()), QSize(64, 64));
    QCOMPARE(icon->Pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(app.ProgramIcon->Width(), 128);
    QVERIFY(!app.ReturnProgramIcon(0, 64));
  }

  // A modal loop started inside a cooperative thread throws RuntimeException instead of running.
  void modalWindowsRefuseFibers() {
    bool refused = false;
    Thread fiber([&] {
      QDialog dialog;
      try {
        RunModal(dialog);
      } catch (const RuntimeException&) {
        refused = true;
      }
    });
    fiber.Run();
    QVERIFY(platform::WaitUntil([&] { return !fiber.IsRunning(); }, 5000, 1));
    QVERIFY(refused);
  }

  void messageBoxFromAFiberOpensOnTheEventLoop() {
    TestApp app;
    QString shown;
    QTimer closer;
    // Every 5 ms looks for the active modal box, checks that it shows its text as plain rather
    // than rich text, and accepts it.
    connect(&closer, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        shown = box->text();
        QCOMPARE(box->textFormat(), Qt::PlainText);
        box->accept();
      }
    });
    closer.start(5);
    bool returned = false;
    Thread fiber([&] {
      App().MsgBox(QStringLiteral("<b>Device</b> says hello"));
      returned = true;
    });
    fiber.Run();
    // returned turns true only after the box was closed, so the wait also shows that MsgBox came
    // back to the fiber.
    QVERIFY(platform::WaitUntil([&] { return returned; }, 10000, 1));
    QCOMPARE(shown, QStringLiteral("<b>Device</b> says hello"));
  }
};

QTEST_MAIN(HelpersTest)
#include "tst_helpers.moc"
