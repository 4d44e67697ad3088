// Every photo not copied is told for its own cause, on a volume (by the
// headless exporter, on its standard error) and on a phone (by the export
// engine in this process, whose log is what the exporter prints): a link, a
// pipe or a folder where a thumbnail file should be is no regular file, a
// missing file or folder is missing, and album items the photo database lost
// are named, each by its id or, where its record is damaged, by their number.

#include "ExporterRun.h"
#include "PhoneCopy.h"
#include "PhoneEnv.h"

#include <PhotoDbFixture.h>
#include <QTest>
#include <sys/stat.h>

using namespace PhotoDbFixture;

namespace {

constexpr int kDeadlineMs = 60000;
constexpr int kPhotos = 3;

enum class Fault { Link, Pipe, Folder, MissingFile, MissingFolder, DamagedRecords };

// Photos 100 and 101 in "Trip", then an item whose image the database lacks,
// then one whose own record is damaged.
QByteArray DamagedRecordsDatabase() {
  QByteArray damaged = Mhia(5);
  damaged.replace(0, 4, "mhiX");
  QList<QByteArray> images;
  for (int i = 0; i < 2; ++i)
    images << Mhii(
        100 + i,
        {Mhod(2, Mhni(1019, 0, 691200, StringMhod(3, Utf16(QStringLiteral(":Thumbs:P%1.ithmb").arg(i)))))});
  return Mhfd(
      {Mhsd(1, Mhli(images)),
       Mhsd(2, Mhla({Mhba(1, {StringMhod(1, Utf16("Library"))}, {Mhia(100), Mhia(101)}),
                     Mhba(2, {StringMhod(1, Utf16("Trip"))}, {Mhia(100), Mhia(101), Mhia(999), damaged})})),
       Mhsd(3, Mhlf({Mhif(1019, 691200)}))});
}

// What stands in place of "Thumbs/P1.ithmb" (or of the folder "Thumbs") under `photos`.
bool Make(Fault fault, const QString& photos) {
  const QString file = photos + "/Thumbs/P1.ithmb";
  switch (fault) {
  case Fault::Link:
    return QFile::remove(file) && QFile::link("P0.ithmb", file);
  case Fault::Pipe:
    return QFile::remove(file) && ::mkfifo(QFile::encodeName(file).constData(), 0600) == 0;
  case Fault::Folder:
    return QFile::remove(file) && QDir().mkpath(file);
  case Fault::MissingFile:
    return QFile::remove(file);
  case Fault::MissingFolder:
    return QDir(photos + "/Thumbs").removeRecursively();
  case Fault::DamagedRecords:
    return true;
  }
  return false;
}

// The number of photos the "Skipped" lines name.
int Named(const QStringList& lines) {
  static const QRegularExpression some(QStringLiteral("^Skipped (\\d+) photos? of album "));
  int named = 0;
  for (const QString& line : lines) {
    if (line.startsWith(QLatin1String("Skipped photo "))) ++named;
    if (const auto match = some.match(line); match.hasMatch()) named += match.captured(1).toInt();
  }
  return named;
}

} // namespace

class ExportReasonsTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PhoneEnv> _env;

  QString Path(const QString& relative) const { return _env->home.filePath(relative); }
  QByteArray Database(Fault fault) const {
    return fault == Fault::DamagedRecords ? DamagedRecordsDatabase() : OneFilePerPhotoDatabase(kPhotos);
  }

  // The photos not copied, told as the exporter tells them on a volume.
  QStringList OnVolume(Fault fault, int& status) {
    const QString root = Path("media/IPOD");
    if (!WriteDeviceTree(root, Database(fault), OneFilePerPhotoFiles(kPhotos, 40)) ||
        !Make(fault, root + "/Photos"))
      return {"the device tree could not be written"};
    QDir().mkpath(Path("tmp"));
    QProcess exporter;
    StartExporter(exporter, {root, Path("out")}, Path("tmp"));
    const ExporterRan ran = WaitForExporter(exporter, kDeadlineMs);
    status = ran.Status;
    return ran.Errors.split('\n', Qt::SkipEmptyParts);
  }
  // The same of a phone copied in this process.
  QStringList OnPhone(Fault fault, int& status) {
    QList<QPair<QString, QByteArray>> files{{"Photos/Photo Database", Database(fault)}};
    const auto thumbs = OneFilePerPhotoFiles(kPhotos, 40);
    for (auto it = thumbs.cbegin(); it != thumbs.cend(); ++it)
      files.append({"Photos/" + it.key(), it.value()});
    const QString folder = _env->Phone("phone", {"DeviceName=Phone", "SerialNumber=REASONS01"}, files);
    if (!Make(fault, _env->Root("phone") + "/Photos")) return {"the phone's files could not be written"};
    const auto phone = _env->Connected(folder);
    const CopyMade made = CopyAlbums(phone->ConvertToiPod(), Path("out"));
    PhoneEnv::Detach(phone->DeviceHandle());
    status = made.Lines.isEmpty() ? 0 : 1;
    return made.Lines;
  }

private slots:
  void init() { _env = std::make_unique<PhoneEnv>(); }
  void cleanup() { _env.reset(); }

  void everyReasonNamesItsCause_data() {
    QTest::addColumn<bool>("phone");
    QTest::addColumn<int>("fault");
    QTest::addColumn<QString>("reason"); // the line under the count
    QTest::addColumn<QStringList>(
        "named"); // the lines that name the photos; %file and %folder the device's paths
    QTest::addColumn<int>("notCopied");
    const QString notRegular = "1 photo could not be copied: its file on the device is not a regular file.";
    const QString refused =
        "Skipped photo 101 of album Trip: \"%file\" is %1, not a regular file; only regular "
        "files are read from a device.";
    QStringList folderMissing;
    for (int id = 100; id < 100 + kPhotos; ++id)
      folderMissing
          << QStringLiteral(
                 "Skipped photo %1 of album Trip: the folder \"%folder\" is missing from the device")
                 .arg(id);
    for (const bool phone : {false, true}) {
      const char* medium = phone ? "phone" : "volume";
      QTest::addRow("%s, symbolic link", medium)
          << phone << int(Fault::Link) << notRegular << QStringList{refused.arg("a symbolic link")} << 1;
      QTest::addRow("%s, named pipe", medium)
          << phone << int(Fault::Pipe) << notRegular << QStringList{refused.arg("a named pipe")} << 1;
      QTest::addRow("%s, folder", medium)
          << phone << int(Fault::Folder) << notRegular << QStringList{refused.arg("a folder")} << 1;
      QTest::addRow("%s, missing file", medium)
          << phone << int(Fault::MissingFile)
          << "1 photo could not be copied: its file is missing from the device."
          << QStringList{"Skipped photo 101 of album Trip: \"%file\" is missing from the device"} << 1;
      QTest::addRow("%s, missing Thumbs folder", medium)
          << phone << int(Fault::MissingFolder)
          << "3 photos could not be copied: the folder that holds their file is missing from the device."
          << folderMissing << 3;
      QTest::addRow("%s, damaged records", medium)
          << phone << int(Fault::DamagedRecords)
          << "2 photos could not be copied: the photo database is damaged."
          << QStringList{"Skipped photo 999 of album Trip: the photo database holds no image record for it",
                         "Skipped 1 photo of album Trip: its record in the photo database is damaged"}
          << 2;
    }
  }
  void everyReasonNamesItsCause() {
    QFETCH(bool, phone);
    QFETCH(int, fault);
    QFETCH(QString, reason);
    QFETCH(QStringList, named);
    QFETCH(int, notCopied);
    int status = -1;
    const QStringList lines = phone ? OnPhone(Fault(fault), status) : OnVolume(Fault(fault), status);
    // A volume's files are named by their paths on the computer.
    const QString folder = phone ? "/Photos/Thumbs" : Path("media/IPOD") + "/Photos/Thumbs";
    const QString file = folder + "/P1.ithmb";
    QCOMPARE(status, 1);
    QVERIFY2(lines.contains(reason), qPrintable(lines.join('\n')));
    for (QString line : named) {
      line.replace("%file", file).replace("%folder", folder);
      QVERIFY2(lines.contains(line), qPrintable(line + "\nnot among\n" + lines.join('\n')));
    }
    QCOMPARE(Named(lines), notCopied);
  }
};

QTEST_GUILESS_MAIN(ExportReasonsTest)
#include "ExportReasonsTest.moc"
