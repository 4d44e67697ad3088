#pragma once
// A device tree on a registered volume, with a stand-in application object
// whose data folder lives in the same temporary folder.

#include <AppServices.h>
#include <BaseDatabaseElement.h>
#include <FolderItem.h>
#include <Volumes.h>
#include <iPod.h>

#include <QDir>
#include <QTemporaryDir>
#include <memory>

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
  QStringList DevicesFolder() const { return QDir(dir.path() + QStringLiteral("/data/Devices")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden); }

  QTemporaryDir dir;
  QString root;
  std::unique_ptr<StandInApp> app;
};
