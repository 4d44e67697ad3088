#pragma once
// Loading prepared devices into the summary page, and reading what an export wrote.

#include "PagesFixture.h"
#include "iPod.h"
#include "winBasic.h"

#include <QDirIterator>
#include <QImage>

// The summary page of the device on the volume at `root`, pushed over a kept page
// that stands for the device selection page.
inline winBasic* ShowSummary(const QString& root) {
  if (MainWindowFWS::Instance().PageCount() == 0) {
    auto* below = new HelperWindowFWS();
    below->resize(326, 381);
    below->Show(true);
  }
  auto* page = new winBasic();
  page->Show(iPod::CreateiPod(FolderItem(root)));
  return page;
}

// Every file under `folder`, relative, sorted.
inline QStringList FilesUnder(const QString& folder) {
  QStringList out;
  QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext())
    out << QDir(folder).relativeFilePath(it.next());
  out.sort();
  return out;
}

// Mean absolute difference per channel of two pictures of one size; -1 for different sizes.
inline double MeanDifference(const QImage& a, const QImage& b) {
  if (a.size() != b.size()) return -1;
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int row = 0; row < x.height(); ++row)
    for (int col = 0; col < x.width(); ++col) {
      const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  return sum / (3.0 * x.width() * x.height());
}
