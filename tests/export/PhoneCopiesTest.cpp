// A phone's photos are always its own: the local copies of its thumbnail
// files serve a later device object of the run only while the phone still
// holds those very files. A phone synced elsewhere and plugged back, and
// phones without a serial number, get pictures of their own library.

#include "PhoneCopy.h"
#include "PhoneEnv.h"

#include <DeviceFiles.h>
#include <Exceptions.h>
#include <PhotoDbFixture.h>
#include <Picture.h>
#include <QDirIterator>
#include <QImage>
#include <QTest>
#include <cmath>
#include <iPodImage.h>
#include <iPodImageFormat.h>

using namespace PhotoDbFixture;

namespace {

constexpr int kPhotos = 4;
constexpr int kOldShade = 40;
constexpr int kNewShade = 160;

// Peak signal-to-noise ratio of two pictures of one size over their RGB channels.
double Psnr(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  if (x.size() != y.size() || x.isNull()) return -1;
  double squares = 0;
  for (int row = 0; row < x.height(); ++row) {
    const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
    const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
    for (int col = 0; col < x.width(); ++col) {
      const int d[3] = {qRed(p[col]) - qRed(q[col]), qGreen(p[col]) - qGreen(q[col]),
                        qBlue(p[col]) - qBlue(q[col])};
      squares += d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    }
  }
  const double mean = squares / (3.0 * x.width() * x.height());
  return mean == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mean);
}

QList<QPair<QString, QByteArray>> Library(int shade) {
  QList<QPair<QString, QByteArray>> files{{"Photos/Photo Database", OneFilePerPhotoDatabase(kPhotos)}};
  const auto thumbs = OneFilePerPhotoFiles(kPhotos, shade);
  for (auto it = thumbs.cbegin(); it != thumbs.cend(); ++it)
    files.append({"Photos/" + it.key(), it.value()});
  return files;
}

// The decoded pictures of a device's photos, by the name the copy gives them.
QMap<QString, QImage> Pictures(const std::shared_ptr<iPod>& device) {
  QMap<QString, QImage> pictures;
  for (const auto& image : device->Photos()->Albums()[1]->Images()) {
    const auto picture = image->LargestFormat()->PictureFromFile();
    pictures.insert(QStringLiteral("Trip %1.jpg").arg(image->Id()), picture ? picture->Image() : QImage());
  }
  return pictures;
}

} // namespace

class PhoneCopiesTest : public QObject {
  Q_OBJECT

  std::unique_ptr<PhoneEnv> _env;
  QList<std::int32_t> _attached;

  QString Phone(const QString& name, const QByteArray& serial, int shade) {
    QList<QByteArray> values{"DeviceName=" + name.toUtf8(), "ProductVersion=4.2.1"};
    if (!serial.isEmpty()) values << "SerialNumber=" + serial;
    return _env->Phone(name, values, Library(shade));
  }
  std::shared_ptr<iPhone> Plug(const QString& folder) {
    auto phone = _env->Connected(folder);
    _attached << phone->DeviceHandle();
    return phone;
  }
  // The library written again, as a sync elsewhere leaves it: the same names
  // and lengths, other pictures, changed an hour after the old ones.
  static void SyncAgain(const QString& root, int shade) {
    const auto thumbs = OneFilePerPhotoFiles(kPhotos, shade);
    for (auto it = thumbs.cbegin(); it != thumbs.cend(); ++it) {
      QFile file(root + "/Photos/" + it.key());
      const QDateTime changed = QFileInfo(file).lastModified().addSecs(3600);
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write(it.value()) == it.value().size());
      QVERIFY(file.setFileTime(changed, QFileDevice::FileModificationTime));
    }
  }
  // Each copied photo against the picture it should show.
  static QList<double> Compared(const QString& folder, const QMap<QString, QImage>& sources) {
    QList<double> psnr;
    for (auto it = sources.cbegin(); it != sources.cend(); ++it)
      psnr << Psnr(QImage(folder + "/Trip/" + it.key()), it.value());
    return psnr;
  }
  QString TempFiles() const {
    QStringList files;
    QDirIterator it(_env->app->TempFolder().NativePath(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
      files << it.next();
    return files.join('\n');
  }

private slots:
  void init() { _env = std::make_unique<PhoneEnv>(); }
  void cleanup() {
    for (const std::int32_t device : _attached)
      PhoneEnv::Detach(device);
    _attached.clear();
    _env.reset();
  }

  void copiedAgain_data() {
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QString>("change"); // what happens between the two copies
    QTest::addColumn<bool>("readAgain"); // the second copy reads the phone's thumbnail files
    QTest::newRow("synced again, same serial number") << QByteArray("88012ABCA4S") << "sync" << true;
    QTest::newRow("synced again, no serial number") << QByteArray() << "sync" << true;
    QTest::newRow("another phone without a serial number") << QByteArray() << "other phone" << true;
    QTest::newRow("plugged back unchanged") << QByteArray("88012ABCA4S") << "none" << false;
    QTest::newRow("plugged back unchanged, its copies cut short meanwhile")
        << QByteArray("88012ABCA4S") << "cut copies" << true;
    QTest::newRow("plugged back unchanged, no serial number") << QByteArray() << "none" << true;
  }
  // The first copy, a change, then a second copy with a device object of its
  // own, compared pixel by pixel with the library the phone holds then.
  void copiedAgain() {
    QFETCH(QByteArray, serial);
    QFETCH(QString, change);
    QFETCH(bool, readAgain);
    const QString first = Phone("first", serial, kOldShade);
    const auto firstDevice = Plug(first)->ConvertToiPod();
    const QMap<QString, QImage> oldSources = Pictures(firstDevice);
    const QString out = _env->home.filePath("out");
    const CopyMade made = CopyAlbums(firstDevice, out + "/1");
    QCOMPARE(made.Written, kPhotos);
    for (const double psnr : Compared(out + "/1", oldSources))
      QVERIFY2(psnr > 40, qPrintable(QString::number(psnr)));

    QString second = first;
    if (change == "sync") {
      PhoneEnv::Detach(_attached.takeLast());
      SyncAgain(_env->Root("first"), kNewShade);
    } else if (change == "other phone") {
      second = Phone("second", serial, kNewShade);
    } else {
      PhoneEnv::Detach(_attached.takeLast());
    }
    if (change == "cut copies")
      for (const QString& copy : TempFiles().split('\n'))
        QVERIFY(QFile::resize(copy, 1000));
    const bool changed = change == "sync" || change == "other phone";
    const auto phone = Plug(second);
    const auto secondDevice = phone->ConvertToiPod();
    int chunks = 0;
    phone->FileCopyProgress = [&](std::uint64_t, std::uint64_t) { ++chunks; };
    const CopyMade again = CopyAlbums(secondDevice, out + "/2");
    phone->FileCopyProgress = nullptr;
    QVERIFY2(again.Lines.isEmpty(), qPrintable(again.Lines.join('\n')));
    QCOMPARE(again.Written, kPhotos);
    QCOMPARE(chunks > 0, readAgain);
    // The reference pictures of the library the phone holds now, read by a
    // device object of a serial number nothing was copied for.
    const QString reference = Phone("reference", "REFERENCE0", changed ? kNewShade : kOldShade);
    const QMap<QString, QImage> sources = Pictures(Plug(reference)->ConvertToiPod());
    const QList<double> againstNew = Compared(out + "/2", sources);
    const QList<double> againstOld = Compared(out + "/2", oldSources);
    for (int i = 0; i < kPhotos; ++i) {
      const QString psnr = QStringLiteral("%1 dB against the phone's library, %2 dB against the old one")
                               .arg(againstNew[i], 0, 'f', 1)
                               .arg(againstOld[i], 0, 'f', 1);
      QVERIFY2(againstNew[i] > 40, qPrintable(psnr));
      if (changed) QVERIFY2(againstOld[i] < 20, qPrintable(psnr));
    }
  }

  // A file the phone changes while it is copied leaves no copy that could
  // pass for either version.
  void fileChangedWhileCopied() {
    const auto phone = Plug(Phone("changing", "CHANGING01", kOldShade));
    const auto device = phone->ConvertToiPod();
    const auto format = device->Photos()->Albums()[1]->Images()[0]->LargestFormat();
    const QString onPhone = _env->Root("changing") + "/Photos/Thumbs/P0.ithmb";
    bool touched = false;
    phone->FileCopyProgress = [&](std::uint64_t, std::uint64_t) {
      if (touched) return;
      touched = true;
      QFile file(onPhone);
      const QDateTime changed = QFileInfo(file).lastModified().addSecs(60);
      QVERIFY(file.open(QIODevice::ReadWrite) &&
              file.setFileTime(changed, QFileDevice::FileModificationTime));
    };
    try {
      format->LocalCopy();
      QFAIL("a copy of a file that changed while it was copied was kept");
    } catch (const IOException& e) {
      QVERIFY2(e.Message.contains("changed on the device while it was being copied"), qPrintable(e.Message));
    }
    QCOMPARE(TempFiles(), QString());
  }
};

QTEST_MAIN(PhoneCopiesTest)
#include "PhoneCopiesTest.moc"
