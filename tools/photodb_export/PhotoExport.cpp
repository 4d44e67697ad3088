#include "PhotoExport.h"

#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <Path.h>
#include <PhotoDB.h>
#include <Picture.h>
#include <QImageWriter>
#include <QSaveFile>
#include <iPod.h>
#include <iPodImage.h>
#include <iPodImageFormat.h>

namespace {

bool SavePng(const Picture& picture, const FolderItem& file, QString* why) {
  QSaveFile target(file.NativePath());
  if (!target.open(QIODevice::WriteOnly) || !QImageWriter(&target, "png").write(picture.Image())) {
    *why = target.errorString();
    return false;
  }
  if (target.commit()) return true;
  *why = target.errorString();
  return false;
}

} // namespace

PhotoExport::PhotoExport(std::shared_ptr<iPod> device, FolderItem outFolder, bool png)
    : _device(std::move(device)), _out(std::move(outFolder)), _png(png) {}

bool PhotoExport::Run() {
  const auto database = _device->PhotoDatabase();
  if (database && database->Damaged())
    Damage = QStringLiteral("The photo database on this device is damaged; some photos may be missing. (%1)")
                 .arg(database->DamageReport());
  const auto photos = _device->Photos();
  if (!photos) {
    Errors << QStringLiteral("the device has no photo database that could be read");
    return false;
  }
  auto& albums = photos->Albums();
  // The first album holds every photo of the device; it is not exported.
  for (std::size_t i = 1; i < albums.size(); ++i, ++Albums)
    ExportAlbum(albums[i]->Title(), albums[i]->Images());
  return Errors.isEmpty() && (Damage.isEmpty() || Photos > 0);
}

void PhotoExport::ExportAlbum(const QString& title, const std::vector<std::shared_ptr<iPodImage>>& images) {
  const QString name = Path::CleanStringForFileName(title);
  const FolderItem folder = _out.Child(name);
  if (!folder.CreateAsFolderPath()) {
    Errors << QStringLiteral("cannot create %1").arg(folder.NativePath());
    return;
  }
  for (const auto& image : images) {
    const auto format = image ? image->LargestFormat() : nullptr;
    const auto picture = format ? format->PictureFromFile() : nullptr;
    const QString fileName = name + QLatin1Char(' ') + QString::number(image ? image->Id() : 0) +
                             (_png ? QStringLiteral(".png") : QStringLiteral(".jpg"));
    QString why = QStringLiteral("no picture");
    if (picture && (_png ? SavePng(*picture, folder.Child(fileName), &why)
                         : picture->SaveAsJPEG(folder.Child(fileName), &why)))
      ++Photos;
    else
      Errors << QStringLiteral("%1: %2").arg(fileName, why);
  }
}
