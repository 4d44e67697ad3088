// The photo database reader over arbitrary bytes, read from memory as a device's
// file is: the tree read with its bounds, damage notes and shared records, the
// section lookups, the album linking through the index by id and the accessors
// the pages use.
#include "FuzzApp.h"

#include <ArtworkDBRoot.h>
#include <DatabaseStream.h>
#include <ImageAlbum.h>
#include <ImageAlbumList.h>
#include <ImageAlbumListContainer.h>
#include <ImageList.h>
#include <ImageListContainer.h>
#include <ListContainerHeaderArtwork.h>
#include <cstddef>
#include <cstdint>
#include <iPodImage.h>
#include <iPodImageFormat.h>

namespace {

template <class Body> std::shared_ptr<Body> Section(ArtworkDBRoot& root, GlobalEnums::MHSDArtworkSectionType type) {
  const auto section = root.GetChildSection(type);
  return section ? std::dynamic_pointer_cast<Body>(section->GetListContainer()) : nullptr;
}

void Exercise(ArtworkDBRoot& root) {
  using Type = GlobalEnums::MHSDArtworkSectionType;
  const auto images = Section<ImageListContainer>(root, Type::ImageListSection);
  const auto albums = Section<ImageAlbumListContainer>(root, Type::AlbumListSection);
  if (!images || !albums || !images->ImageList() || !albums->ImageAlbumList()) return;
  for (const auto& image : images->ImageList()->Images()) {
    image->IsPhotoFormat(true);
    if (const auto largest = image->LargestFormat()) (void)largest->FilePath(), (void)largest->FileName();
  }
  albums->ImageAlbumList()->ResolveImages(*images->ImageList());
  for (const auto& album : albums->ImageAlbumList()->Albums()) (void)album->Title(), (void)album->Images();
  (void)images->GetSectionSize();
  (void)albums->GetSectionSize();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzApp app;
  SetApp(&app);
  DatabaseStream stream(QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  ArtworkDBRoot root;
  root.Read(nullptr, stream);
  if (stream.Damage.Any() && stream.Damage.First().isEmpty()) __builtin_trap();
  Exercise(root);
  return 0;
}
