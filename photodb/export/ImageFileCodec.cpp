#include "ImageFileCodec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <dlfcn.h>
#include <mutex>

namespace {

std::atomic<const ImageFileCodec*> gCodec{nullptr};

constexpr const char* kModuleName = "libSnapwickImageFiles.so";
constexpr const char* kFactory = "SnapwickImageFileCodec";

// Beside the program first (a program and its module shipped together), then
// where this build made it.
QStringList ModulePaths() {
  const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
  QStringList paths{QFileInfo(program).dir().filePath(QLatin1String(kModuleName))};
#ifdef SNAPWICK_IMAGE_FILES_MODULE
  paths << QStringLiteral(SNAPWICK_IMAGE_FILES_MODULE);
#endif
  return paths;
}

// Kept loaded for the rest of the program: its codec is handed out for good.
const ImageFileCodec* Load(QString& failure) {
  for (const QString& path : ModulePaths()) {
    if (!QFileInfo::exists(path)) continue;
    void* module = ::dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      failure = QStringLiteral("cannot load %1: %2").arg(path, QString::fromLocal8Bit(::dlerror()));
      continue;
    }
    if (auto factory = reinterpret_cast<SnapwickImageFileCodecFunction>(::dlsym(module, kFactory)))
      return factory();
    failure = QStringLiteral("%1 has no %2").arg(path, QLatin1String(kFactory));
  }
  if (failure.isEmpty())
    failure = QStringLiteral("the image-file module %1 is missing").arg(QLatin1String(kModuleName));
  return nullptr;
}

} // namespace

void ImageFileCodec::Install(const ImageFileCodec* codec) {
  gCodec.store(codec, std::memory_order_release);
}

const ImageFileCodec* ImageFileCodec::Get(QString* why) {
  if (const ImageFileCodec* codec = gCodec.load(std::memory_order_acquire)) return codec;
  static std::mutex loading;
  static QString failure;
  const std::lock_guard lock(loading);
  // Another thread may have loaded it while this one waited.
  if (const ImageFileCodec* codec = gCodec.load(std::memory_order_acquire)) return codec;
  if (failure.isEmpty()) {
    if (const ImageFileCodec* loaded = Load(failure)) {
      Install(loaded);
      return loaded;
    }
  }
  if (why) *why = QStringLiteral("no reader of PNG and unusual JPEG files: ") + failure;
  return nullptr;
}
