#include "winBasic.h"

#include "AppLog.h"
#include "AppServices.h"
#include "CancellationScope.h"
#include "Cooperative.h"
#include "DevicePresence.h"
#include "ExportReport.h"
#include "ImageAlbum.h"
#include "ImageAlbumList.h"
#include "NotAnsweringLine.h"
#include "Path.h"
#include "PhotoDB.h"
#include "PhotoExporterForm.h"
#include "PhotoFormatReport.h"
#include "SpecialFolder.h"
#include "iPod.h"
#include "winBasicToolbar.h"

#include <cerrno>

namespace {

QLabel* MakeLabel(QWidget* parent, QRect geometry, const QString& text) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  QFont f = label->font();
  f.setBold(true);
  label->setFont(f);
  label->setGeometry(geometry);
  return label;
}

} // namespace

const QString winBasic::NothingToCopyText = QStringLiteral("There are no photos to copy.");
const QString winBasic::NoneFoundText =
    QStringLiteral("None of these photos can be found in the photo database, so there is nothing to copy.");

winBasic::winBasic(QWidget* parent) : HelperWindowFWS(parent) {
  resize(485, 241);
  _labels[0] = MakeLabel(this, {107, 14, 358, 20}, QStringLiteral("Found:"));
  // The count lines start empty: a placeholder would be read as a count.
  static constexpr int kTops[] = {45, 76, 107, 138, 169, 201};
  for (int i = 0; i < 6; ++i)
    _labels[static_cast<std::size_t>(i + 1)] = MakeLabel(this, {161, kTops[i], 304, 20}, QString());
  for (QLabel* label : _labels)
    LockToEdges(label, AnchoredLayout::Left | AnchoredLayout::Top | AnchoredLayout::Right);
  StackLines(QList<QWidget*>(_labels.begin(), _labels.end()));
  _notAnswering = new NotAnsweringLine(this);
  LockToEdges(_notAnswering, AnchoredLayout::Left | AnchoredLayout::Right | AnchoredLayout::Bottom);
  _report.OnRun = [this] { thrLogPhotoInformation_Run(); };
}

winBasic::~winBasic() = default;

std::vector<std::shared_ptr<ImageAlbum>> winBasic::AllAlbums() const {
  const auto list = miPod ? miPod->Photos() : nullptr;
  if (!list) return {};
  return list->Albums();
}

void winBasic::Show(std::shared_ptr<iPod> device) {
  platform::CancellationScope inside(Life());
  miPod = std::move(device);
  HelperWindowFWS::Show(true);
  // A device without an album list simply has nothing to copy.
  const auto albums = AllAlbums();
  const std::size_t n = albums.empty() ? 0 : albums.size() - 1;
  StaticText(2)->setText(n == 1 ? QStringLiteral("1 Album") : QString::number(n) + QStringLiteral(" Albums"));
  std::int64_t photos = 0;
  for (std::size_t i = 0; i < albums.size(); ++i) {
    if (i > 0 && albums[i]) photos += albums[i]->ImageCount();
    platform::Yield();
  }
  StaticText(3)->setText(QString::number(photos) + QStringLiteral(" Photos"));
  ShowDamage();
  ShowWhetherThereIsAnythingToCopy(photos);
  update();
  _report.Run();
}

// A copy with no photo to copy would only make an empty folder: the page
// offers none, and says why. Nothing is known of the photos of a database
// that could not be read, which its own line says.
void winBasic::ShowWhetherThereIsAnythingToCopy(std::int64_t items) {
  _nothingToCopy = PhotosToCopy() == 0;
  if (!_nothingToCopy || Unread()) return;
  QLabel* line = StaticText(StaticText(4)->text().isEmpty() ? 4 : 5);
  line->setWordWrap(true);
  line->setText(items == 0 ? NothingToCopyText : NoneFoundText);
  line->resize(line->width(), line->heightForWidth(line->width()));
  ToolbarChanged();
}

std::int64_t winBasic::PhotosToCopy() const {
  return ExportReport::Count(AlbumsToCopy()).Resolved;
}

bool winBasic::Unread() const {
  const auto database = miPod ? miPod->PhotoDatabase() : nullptr;
  return database && database->Unread();
}

void winBasic::ShowDamage() {
  const auto database = miPod ? miPod->PhotoDatabase() : nullptr;
  if (!database || !database->Damaged()) return;
  // Nothing of an unread database is known: it is not said to be damaged.
  const QString& notice = database->Unread() ? PhotoDB::UnreadNotice : PhotoDB::DamageNotice;
  QLabel* line = StaticText(4);
  line->setWordWrap(true);
  line->setText(notice);
  line->resize(line->width(), line->heightForWidth(line->width()));
  AppLog::Log(notice + QStringLiteral(" ") +
              (database->Unread() ? database->UnreadReport() : database->DamageReport()));
}

// Nothing is known of the photos of a database that could not be read, and
// a device with no photo to copy has none: a copy of either would copy
// nothing and leave an empty folder.
std::shared_ptr<::Toolbar> winBasic::Toolbar() {
  return std::make_shared<winBasicToolbar>(!Unread() && !_nothingToCopy);
}

void winBasic::ToolbarAction(MainWindowFWSToolbar*, ToolItem* item) {
  if (!item) return;
  if (item->Name() == QLatin1String("tbrBack"))
    Close();
  else if (item->Name() == QLatin1String("tbrHardDrive"))
    CopyToHardDrive();
}

// Every album but the first, giving way after each.
std::vector<std::shared_ptr<ImageAlbum>> winBasic::AlbumsToCopy() const {
  std::vector<std::shared_ptr<ImageAlbum>> albums;
  const auto all = AllAlbums();
  for (std::size_t i = 1; i < all.size(); ++i) {
    if (all[i]) albums.push_back(all[i]);
    platform::Yield();
  }
  return albums;
}

// Pressed before the page knew that there is nothing to copy, it copies nothing.
void winBasic::CopyToHardDrive() {
  if (Unread() || _nothingToCopy || PhotosToCopy() == 0) return;
  App().ServerLoggerFWS().LogMessage(QStringLiteral("StartBasicCopyToHardDrive"), QString());
  // The page makes the export folder: the window never waits for the disk copied to.
  auto* page = new PhotoExporterForm(AlbumsToCopy(), FolderItem());
  page->DevicePresent = [device = miPod] { return device && DevicePresence::IsAttached(*device); };
  page->HelperWindowFWS::Show(false);
}

void winBasic::thrLogPhotoInformation_Run() {
  const NotAnsweringLine::Watch notAnswering(_notAnswering);
  PhotoFormatReport::LogAllPhotoInformation(AllAlbums());
}
