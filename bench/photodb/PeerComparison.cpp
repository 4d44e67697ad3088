#include "PeerComparison.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <cstdio>

#ifdef SNAPWICK_PEER_TOOLS

namespace {

struct Model {
  const char* layout;
  const char* model; // a device generation whose largest rendition has that layout
};

const Model kModels[] = {
    {"RGB555 (3008)", "xB046"},
    {"YUV422 interlaced (1019)", "xA446"},
    {"YUV420 planar (1067)", "xB029"},
    {"RGB565 (1087)", "xC031"},
};

constexpr int kPhotos = 200;
constexpr int kTimeoutMs = 600000;

// Wall-clock seconds of one run, or a negative number when it failed.
double Run(const QString& program, const QStringList& arguments, QString* output = nullptr) {
  QProcess process;
  QElapsedTimer timer;
  timer.start();
  process.start(program, arguments);
  if (!process.waitForFinished(kTimeoutMs) || process.exitStatus() != QProcess::NormalExit ||
      process.exitCode() != 0) {
    std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), process.readAllStandardError().constData());
    return -1;
  }
  if (output) *output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
  return timer.nsecsElapsed() / 1e9;
}

void CompareOne(const Model& model, const QString& work) {
  const QString tree = work + QStringLiteral("/tree-") + model.model;
  if (Run(QStringLiteral(GPOD_MANY_PHOTOS), {model.model, tree, QString::number(kPhotos)}) < 0) return;
  QString ours, peer;
  const double oursSeconds =
      Run(QStringLiteral(PHOTODB_EXPORT), {tree, tree + QStringLiteral("-ours")}, &ours);
  const double peerSeconds = Run(QStringLiteral(GPOD_EXPORT), {tree, tree + QStringLiteral("-peer")}, &peer);
  if (oursSeconds <= 0 || peerSeconds <= 0) return;
  std::printf("  %-26s ours %.2f s (%.0f photos/s), libgpod %.2f s (%.0f photos/s): peer/ours %.2f\n",
              model.layout, oursSeconds, kPhotos / oursSeconds, peerSeconds, kPhotos / peerSeconds,
              peerSeconds / oursSeconds);
  std::printf("    ours: %s | libgpod: %s\n", qPrintable(ours), qPrintable(peer));
}

} // namespace

void ComparePeers(const QString& workFolder) {
  std::printf("\nWhole export of %d photos, against the libgpod peer at JPEG quality 75 "
              "(peer/ours above 1 means we are faster):\n",
              kPhotos);
  for (const Model& model : kModels)
    CompareOne(model, workFolder);
}

#else

void ComparePeers(const QString&) {
  std::printf("\nThe exporters are not built: no comparison with the libgpod peer.\n");
}

#endif
