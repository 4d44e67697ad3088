#include "PhotoDB.h"

#include "ArtworkDBRoot.h"
#include "ImageAlbumList.h"
#include "ImageAlbumListContainer.h"
#include "ImageList.h"
#include "ImageListContainer.h"
#include "ListContainerHeaderArtwork.h"
#include "iPodImage.h"
#include "iPodImageFormat.h"

#include <DatabaseDevice.h>
#include <DeviceFiles.h>
#include <ErrorWords.h>
#include <Exceptions.h>

namespace {
template <class Body>
std::shared_ptr<Body> SectionBody(ArtworkDBRoot& root, GlobalEnums::MHSDArtworkSectionType type,
                                  const char* what) {
  const auto section = RequireObject(root.GetChildSection(type), what);
  auto body = std::dynamic_pointer_cast<Body>(RequireObject(section->GetListContainer(), what));
  if (!body) throw IllegalCastException(QString::fromLatin1(what));
  return body;
}
} // namespace

const QString PhotoDB::DamageNotice =
    QStringLiteral("The photo database on this device is damaged; some photos may be missing.");

const QString PhotoDB::UnreadNotice = QStringLiteral("The photo database on this device could not be read.");

PhotoDB::PhotoDB(const std::shared_ptr<DatabaseDevice>& device) : BaseDatabase(device) {
  _databaseFilePath =
      RequireObject(RequireObject(device, "PhotoDB: no device")->Files(), "PhotoDB: no file system")
          ->PhotoDBPath();
}

void PhotoDB::Parse() {
  // "Not there" is the device's word that it has no database; a device that
  // could not say is not taken for one without photos.
  if (!Files()->FileExists(_databaseFilePath)) return;
  DatabaseRoot = std::make_shared<ArtworkDBRoot>();
  QString unread;
  try {
    ReadAndLink();
  } catch (const IOException& e) {
    // A process with no descriptor left has read nothing: the file is not
    // damaged, and whoever asked is told the shortage.
    if (platform::OutOfDescriptors(e.ErrorNumber)) throw;
    // The bytes could not be had at all: nothing of the database is known.
    unread = e.Message;
  } catch (const RuntimeException& e) {
    if (platform::OutOfDescriptors(e.ErrorNumber)) throw;
    _damage.Note(QString::fromUtf8(e.what()));
  } catch (const std::exception& e) {
    // A database that cannot be read leaves the device without photos, not
    // unusable; the user is told it is damaged.
    _damage.Note(QString::fromUtf8(e.what()));
  }
  if (unread.isEmpty()) return;
  _damage.Note(unread);
  // A file the device refuses as no regular file (a named pipe) was told of
  // in full: that is a damaged database, not one that could not be read.
  QString notRegular;
  try {
    notRegular = Files()->NotRegularFile(_databaseFilePath);
  } catch (const std::exception&) {
  }
  if (notRegular.isEmpty()) _unreadReason = unread;
}

void PhotoDB::ReadAndLink() {
  // Photo records copy what they keep: the file's bytes go as the read passes them.
  ReadDatabase(DatabaseRoot, Keeping::Copies);
  using Type = GlobalEnums::MHSDArtworkSectionType;
  const auto images = RequireObject(
      SectionBody<ImageListContainer>(*DatabaseRoot, Type::ImageListSection, "no image list section")
          ->ImageList(),
      "no image list");
  _albumList =
      SectionBody<ImageAlbumListContainer>(*DatabaseRoot, Type::AlbumListSection, "no album list section")
          ->ImageAlbumList();
  const std::shared_ptr<PhotoDB> self = shared_from_this();
  iPodImageFormat::RecentLinks recent;
  for (const auto& image : images->Images()) {
    image->IsPhotoFormat(true);
    for (const auto& format : image->AllFormats())
      format->SetDatabase(self, recent);
    platform::Yield();
  }
  _thumbnails.NoteReaches(*images);
  RequireObject(_albumList, "no album list")->ResolveImages(*images);
}
