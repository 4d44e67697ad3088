#pragma once
// A device tree on a registered volume, with a stand-in application object
// whose data folder lives in the same temporary folder.

#include <AppServices.h>
#include <BaseDatabaseElement.h>
#include <FolderItem.h>
#include <QDir>
#include <QTemporaryDir>
#include <StandardFileSystem.h>
#include <Volumes.h>
#include <iPod.h>
#include <memory>

// A mounted volume read the way a phone is read: each thumbnail file through
// a local copy, never in place.
class CopyingFileSystem : public StandardFileSystem {
public:
  using StandardFileSystem::StandardFileSystem;
  std::shared_ptr<const ReadOnlyFile> OpenInPlace(const QString&, std::uint64_t) override { return nullptr; }
};

struct TestDevice {
  explicit TestDevice(const QString& volumeName = QStringLiteral("IPOD")) {
    QDir(dir.path()).mkpath(QStringLiteral("data"));
    root = dir.path() + QLatin1Char('/') + volumeName;
    QDir().mkpath(root);
    app = std::make_unique<StandInApp>(FolderItem(dir.path() + QStringLiteral("/data")));
    SetApp(app.get());
    Volumes::SetMediaRoots({});
    Volumes::Register(root);
    BaseDatabaseElement::ResetHeaderCheckReport();
  }
  ~TestDevice() {
    Volumes::Unregister(root);
    SetApp(nullptr);
  }

  std::shared_ptr<iPod> Load() const { return iPod::CreateiPod(FolderItem(root)); }
  // The same device with the folder layout CreateiPod gives, on a CopyingFileSystem.
  std::shared_ptr<iPod> LoadCopying() const {
    auto files = std::make_shared<CopyingFileSystem>(
        FolderItem(root), QStringLiteral("IPod"), QStringLiteral("ipod_control:iTunes:"),
        QStringLiteral("ipod_control:"), QStringLiteral("ipod_control:Artwork:"), QStringLiteral("Photos:"));
    files->ParseDBFilesLocally(true);
    return iPod::Make(files);
  }
  QStringList DevicesFolder() const { return QDir(dir.path() + QStringLiteral("/data/Devices")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

  QTemporaryDir dir;
  QString root;
  std::unique_ptr<StandInApp> app;
};
