#pragma once
// The summary page: how many albums and photos a copy of the loaded device
// covers (every album but the first), the photo-format report on a thread of
// its own, "Back" and "Copy To Hard Drive". The report reads the device off the
// window's thread; while the device does not answer the page says so, and Back
// leaves the report behind.

#include "FolderHandle.h"
#include "HelperWindowFWS.h"
#include "Thread.h"

#include <QLabel>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ImageAlbum;
class NotAnsweringLine;
class iPod;

class winBasic : public HelperWindowFWS {
  Q_OBJECT
public:
  explicit winBasic(QWidget* parent = nullptr);
  ~winBasic() override;

  // Pushes the page (kept), fills the counts and starts the report. The count
  // lines stay empty until their counts are known. Runs on the device list's
  // thread; a Back while it counts ends that thread there.
  void Show(std::shared_ptr<iPod> device);
  std::shared_ptr<::Toolbar> Toolbar() override;
  void ToolbarAction(MainWindowFWSToolbar* toolbar, ToolItem* item) override;

  // StaticText1 … StaticText7.
  QLabel* StaticText(int number) const { return _labels.at(static_cast<std::size_t>(number - 1)); }
  Thread& thrLogPhotoInformation() { return _report; }
  NotAnsweringLine* NotAnswering() const { return _notAnswering; }
  std::shared_ptr<iPod> Device() const { return miPod; }

  // Why the page offers no copy: no photo at all, or none that the photo
  // database holds the image of.
  static const QString NothingToCopyText;
  static const QString NoneFoundText;

private:
  void thrLogPhotoInformation_Run();
  void CopyToHardDrive();
  // The device's albums; none when it has no album list.
  std::vector<std::shared_ptr<ImageAlbum>> AllAlbums() const;
  std::vector<std::shared_ptr<ImageAlbum>> AlbumsToCopy() const;
  // The photos of AlbumsToCopy whose image the photo database holds.
  std::int64_t PhotosToCopy() const;
  void ShowWhetherThereIsAnythingToCopy(std::int64_t items);
  // The device's photo database was there, but could not be read at all.
  bool Unread() const;
  // Under the counts: that the photo database was damaged, when it was.
  void ShowDamage();

  std::shared_ptr<iPod> miPod;
  std::array<QLabel*, 7> _labels{};
  NotAnsweringLine* _notAnswering;
  bool _nothingToCopy = false; // once the photos were counted
  Thread _report{Life()};
};
