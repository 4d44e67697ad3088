#include "iTunesTrack.h"

#include "FileMappingMBS.h"
#include "KeyScan.h"
#include "iTunesSpecialFolder.h"
#include "iTunesTrackTokens.h"

#include <Exceptions.h>

iTunesTrack::iTunesTrack() = default;
iTunesTrack::~iTunesTrack() = default;

std::optional<ParseError> iTunesTrack::Parse(const ElfData& entry) {
  // One token object serves every entry; a scan never gives way, so it is never shared.
  static iTunesTrackTokens tok;
  tok.Info = this;
  auto error = KeyScan::Run(entry, tok);
  tok.Info = nullptr;
  return error;
}

::FolderItem iTunesTrack::FolderItem() {
  if (mFolderItem.IsNil()) mFolderItem = iTunesSpecialFolder::GetFolderItemFromFileURL(Location);
  return mFolderItem;
}

ElfData iTunesTrack::FolderItemElfData() {
  const ::FolderItem file = FolderItem();
  if (file.IsNil()) throw NilObjectException(QStringLiteral("track %1 has no file").arg(TrackID));
  return ElfData::FromFile(file);
}

::FileMappingMBS* iTunesTrack::FileMappingMBS() {
  if (!mFilemappingMBS) {
    const ::FolderItem file = FolderItem();
    if (file.IsNil()) return nullptr;
    mFilemappingMBS = std::make_unique<::FileMappingMBS>(file, false);
  }
  // A mapping that could not be opened is tried again rather than handed out closed.
  return mFilemappingMBS->OpenFileMapping(0) ? mFilemappingMBS.get() : nullptr;
}

void iTunesTrack::CloseFileMappingMBS() {
  if (!mFilemappingMBS) throw NilObjectException(QStringLiteral("track %1 has no file mapping").arg(TrackID));
  mFilemappingMBS->CloseFile();
  mFilemappingMBS->CloseFileMapping();
}
