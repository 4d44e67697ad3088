#include "ExportPageRun.h"

#include "AppFWS.h"
#include "HelperWindowFWS.h"
#include "MainWindowFWS.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterForm.h"
#include "Volumes.h"
#include "iPod.h"
#include "winBasic.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>

namespace {

class BenchApp : public AppFWS {
public:
  FolderItem ExecutableFile() const override { return FolderItem(QStringLiteral("/opt/snapwick/Snapwick")); }
  void MsgBox(const QString& text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
};

// Takes the upper middle for an even count, without a full sort: {4, 1, 3, 2} gives 3, and an
// empty list gives 0.
double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  return *middle;
}

} // namespace

// A fresh data folder per run: no warm Temp copies.
PageRun RunExportPage(const QString& tree, const QString& home, bool stop,
                      const std::function<void()>& beat) {
  // Home and both XDG folders point into `home` before the app exists, so whatever it stores lands
  // in this run's folder.
  QDir().mkpath(home);
  qputenv("HOME", QFile::encodeName(home));
  qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
  BenchApp app;
  app.SetVersionNumber(QStringLiteral("10.2 Release 1"));
  SetApp(&app);
  Volumes::Register(tree);
  (new HelperWindowFWS())->Show(true);
  QElapsedTimer timer;
  timer.start();
  auto* summary = new winBasic();
  summary->Show(iPod::CreateiPod(FolderItem(tree)));
  // Clicked at once: the copy runs while the format report reads the device too.
  summary->ToolbarAction(MainWindowFWS::Instance().MainToolbar(),
                         MainWindowFWS::Instance().MainToolbar()->Item(2));
  // Null when the click left no export page on top; the loop then ends only on the result page or
  // the time limit.
  auto* exporter = qobject_cast<PhotoExporterForm*>(MainWindowFWS::Instance().TopPage());
  PageRun result;
  QElapsedTimer sinceStop;
  if (stop && exporter)
    exporter->AfterPhoto = [&](int photo) {
      // Only the first photo triggers Stop, a second click on the same toolbar item; sinceStop
      // then times the way to the result page.
      if (photo != 1) return;
      exporter->ToolbarAction(MainWindowFWS::Instance().MainToolbar(),
                              MainWindowFWS::Instance().MainToolbar()->Item(2));
      sinceStop.start();
    };
  // A plain event loop, as the program runs one, until the page's thread has
  // ended too: it flushes the album folders after the result page came.
  QEventLoop loop;
  QTimer beater;
  bool done = false;
  // This first call marks the loop's start; each tick calls it again.
  if (beat) beat();
  qint64 lastBeat = timer.elapsed();
  QObject::connect(&beater, &QTimer::timeout, &loop, [&] {
    if (beat) beat();
    const qint64 now = timer.elapsed();
    result.Gaps.push_back(double(now - lastBeat));
    result.Ends.push_back(double(now));
    lastBeat = now;
    // Seconds and StopMs are taken at the first tick that finds the result page, so they can be
    // late by up to one beat.
    if (!done && qobject_cast<PhotoExporterFinishedForm*>(MainWindowFWS::Instance().TopPage())) {
      done = true;
      result.Seconds = timer.nsecsElapsed() / 1e9;
      if (sinceStop.isValid()) result.StopMs = sinceStop.nsecsElapsed() / 1e6;
    }
    const bool ended = !exporter || !exporter->Thread1().IsRunning();
    // 1,800,000 ms caps a run at 30 minutes, and Seconds stays -1 if the result page never came.
    if ((done && ended) || now > 1800000) loop.quit();
  });
  beater.start(5);
  loop.exec();
  MainWindowFWS::DestroyInstance();
  // Objects queued by deleteLater are destroyed now, while the volume and the app are still
  // registered.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  Volumes::Unregister(tree);
  SetApp(nullptr);
  if (!result.Gaps.empty()) result.LongestGapMs = *std::max_element(result.Gaps.begin(), result.Gaps.end());
  result.MedianGapMs = Median(result.Gaps);
  return result;
}

double LoadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  bool ok = false;
  const double load = file.readAll().split(' ').value(0).toDouble(&ok);
  return ok ? load : -1;
}
