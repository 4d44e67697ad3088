#include "PhotoExporterForm.h"

#include "AppLog.h"
#include "AppServices.h"
#include "Cooperative.h"
#include "ImageAlbum.h"
#include "NotAnsweringLine.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterFormToolbar.h"
#include "StaticTextFlickerFree.h"

#include <ErrorWords.h>
#include <Path.h>
#include <QFile>
#include <QFontMetrics>
#include <QScopeGuard>
#include <SpecialFolder.h>
#include <WindowThread.h>
#include <cerrno>
#include <mutex>
#include <unistd.h>

namespace {

StaticTextFlickerFree* MakeLine(QWidget* parent, int top) {
  auto* line = new StaticTextFlickerFree(parent);
  line->setGeometry(20, top, 403, 20);
  line->SetText(QStringLiteral("Progress"));
  return line;
}

QString Num(std::int64_t n) {
  return QString::number(n);
}

} // namespace

// The export folder the disk made for the page, told by the disk's thread to
// the clean-up that sees its making through once the page went.
class PhotoExporterForm::MadeFolder {
public:
  void Set(const CopiedFolder& folder) {
    const std::lock_guard lock(_lock);
    _folder = folder;
  }
  // Only the very folder made, and only while it holds nothing of the user's.
  void RemoveIfEmpty() {
    const std::lock_guard lock(_lock);
    if (_folder && _folder->Look() == CopiedFolder::State::NoPhotos)
      ::rmdir(QFile::encodeName(_folder->Item().NativePath()).constData());
  }

private:
  std::mutex _lock;
  std::optional<CopiedFolder> _folder;
};

PhotoExporterForm::PhotoExporterForm(std::vector<std::shared_ptr<ImageAlbum>> albums, FolderItem destination,
                                     QWidget* parent)
    : HelperWindowFWS(parent), _destination(std::move(destination)), _newFolder(_destination.IsNil()),
      _albums(std::move(albums)), _txt1(MakeLine(this, 20)), _txt2(MakeLine(this, 52)),
      _txt3(MakeLine(this, 84)), _tmrShowExportFinishedForm(this) {
  resize(443, 156);
  for (QWidget* line : {_txt1, _txt2, _txt3})
    LockToEdges(line, AnchoredLayout::Left | AnchoredLayout::Top | AnchoredLayout::Right);
  StackLines({_txt1, _txt2, _txt3});
  _notAnswering = new NotAnsweringLine(this);
  LockToEdges(_notAnswering, AnchoredLayout::Left | AnchoredLayout::Right | AnchoredLayout::Bottom);
  _tmrShowExportFinishedForm.SetMode(Timer::ModeOff);
  _tmrShowExportFinishedForm.SetPeriod(1);
  _tmrShowExportFinishedForm.OnAction = [this] { tmrShowExportFinishedForm_Action(); };
  _thread1.OnRun = [this] { Thread1_Run(); };
}

PhotoExporterForm::~PhotoExporterForm() = default;

void PhotoExporterForm::Event_Open() {
  CountPhotos();
  ShowFirstState();
  _thread1.Run();
  update();
}

// The lines tell from the start where the copy begins: the first photo is
// read and written before its own lines would come.
void PhotoExporterForm::ShowFirstState() {
  if (_albums.empty()) return;
  for (std::size_t i = 0; i < _albums.size(); ++i) {
    if (_albums[i]->Images().empty()) continue;
    ShowAlbum(static_cast<std::int64_t>(i) + 1, *_albums[i]);
    ShowPhotoLines(1, 1, *_albums[i]);
    return;
  }
  ShowAlbum(1, *_albums.front());
}

std::shared_ptr<::Toolbar> PhotoExporterForm::Toolbar() {
  return std::make_shared<PhotoExporterFormToolbar>();
}

void PhotoExporterForm::ToolbarAction(MainWindowFWSToolbar*, ToolItem* item) {
  if (!item || item->Name() != QLatin1String("tbrStop")) return;
  _cancel = true;
  // Even while the copy waits for a device or a disk that does not answer.
  if (_disk) _disk->Hurry();
  if (_run) _run->Stop();
}

void PhotoExporterForm::CountPhotos() {
  _photos = ExportReport::Count(_albums);
}

void PhotoExporterForm::Thread1_Run() {
  const NotAnsweringLine::Watch notAnswering(_notAnswering);
  const FolderItem pictures = _newFolder ? SpecialFolder::Pictures() : _destination.Parent();
  _disk = platform::DestinationDisk::For(pictures.NativePath());
  const auto letGo = qScopeGuard([this] { _disk = nullptr; });
  if (std::optional<FolderHandle> folder = OpenExportFolder()) Copy(std::move(*folder));
}

// The first free "Snapwick N", made new and held open from then on: what the
// copy writes goes into this very folder. A name taken meanwhile gives way to
// the next free one. A folder that the disk made only after the page gave up
// on it goes again.
FolderHandle PhotoExporterForm::MakeNewFolder(platform::DestinationDisk& disk, FolderItem& made) {
  const FolderItem pictures = SpecialFolder::Pictures();
  if (!pictures.IsNil()) pictures.CreateAsFolderPath();
  const FolderHandle held = FolderHandle::Open(pictures);
  constexpr int kTries = 10;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    made = Path::ReturnUniqueSnapwickFolder();
    if (disk.GivenUp()) return {};
    FolderHandle folder = held.MakeNewFolder(made.Name(), Access::Shared);
    if (folder && disk.GivenUp()) {
      ::rmdir(QFile::encodeName(made.NativePath()).constData());
      return {};
    }
    if (folder || errno != EEXIST) return folder;
  }
  return {};
}

// Made or opened on the disk's thread, while the page waits parked and tells
// when the disk does not answer. Nothing when there is no folder to copy to:
// the page has ended then.
std::optional<FolderHandle> PhotoExporterForm::OpenExportFolder() {
  struct Opened {
    FolderHandle Folder;
    FolderItem Item;
    int Error = 0;
    CopiedFolder Copied;
  };
  const auto made = std::make_shared<MadeFolder>();
  bool answered = false;
  const auto left = qScopeGuard([&] {
    if (!answered) LeaveFolderMaking(_disk, made);
  });
  const auto opened = _disk->Call([disk = _disk, newFolder = _newFolder, item = _destination, made] {
    Opened result{{}, item, 0, {}};
    result.Folder = newFolder ? MakeNewFolder(*disk, result.Item) : FolderHandle::Open(item);
    result.Error = errno;
    result.Copied = CopiedFolder::Of(result.Folder);
    if (newFolder && result.Folder) made->Set(result.Copied);
    return result;
  });
  answered = true;
  if (opened) _copied = opened->Copied;
  if (!opened) {
    EndWithoutFolder(
        _disk->ThreadRefused()
            ? QStringLiteral("The system would not start another thread, so no photos were copied.")
            : QStringLiteral("The disk copied to did not answer, so no photos were copied."));
    return std::nullopt;
  }
  _destination = opened->Item;
  if (opened->Folder) return opened->Folder;
  AppLog::Log(QStringLiteral("Could not create the folder %1: %2")
                  .arg(_destination.NativePath(), platform::ErrorWords(opened->Error)));
  // Without its folder the copy would write nothing and still say "copied".
  App().MsgBox(QStringLiteral("The folder \"") + _destination.NativePath() +
               QStringLiteral("\" could not be created, so no photos were copied."));
  _noFolder = true;
  _tmrShowExportFinishedForm.SetMode(Timer::ModeSingle);
  return std::nullopt;
}

// The page went while the disk made the export folder (the program quits):
// the copy gives up on the disk, so that the making undoes what it made once
// it returns, and a folder it made just as the copy gave up goes too, on the
// disk's thread once its calls have come back. The program's end waits for
// that while the disk shows signs of work.
void PhotoExporterForm::LeaveFolderMaking(const std::shared_ptr<platform::DestinationDisk>& disk,
                                          const std::shared_ptr<MadeFolder>& made) {
  disk->GiveUp();
  disk->CleanUpOnceBack([made] { made->RemoveIfEmpty(); });
}

// The disk did not answer: the result page says so, and offers no folder.
void PhotoExporterForm::EndWithoutFolder(const QString& why) {
  _finalResult = QStringLiteral("Copied 0 photos in 0 albums");
  _finalDetail = why;
  AppLog::Log(_finalResult + QStringLiteral(". ") + _finalDetail);
  _tmrShowExportFinishedForm.SetMode(Timer::ModeSingle);
}

void PhotoExporterForm::Copy(FolderHandle folder) {
  PhotoExportRun::Options options = Options;
  // The page made the export folder for this copy, or was given one that may be removed when nothing goes
  // into it.
  options.RemoveEmptyExportFolder = true;
  PhotoExportRun run(_albums, _disk, std::move(folder), options);
  run.AlbumStarted = [this](std::int64_t number, ImageAlbum& album) { ShowAlbum(number, album); };
  run.PhotoDone = [this](std::int64_t inAlbum, std::int64_t number, ImageAlbum& album) {
    ShowPhoto(inAlbum, number, album);
  };
  run.StopRequested = [this] { return _cancel; };
  run.DevicePresent = DevicePresent;
  run.Log = AppLog::Log;
  QString failure;
  _run = &run;
  {
    const auto ran = qScopeGuard([this] { _run = nullptr; });
    try {
      run.Run();
    } catch (const std::exception& e) {
      failure = QString::fromUtf8(e.what());
    }
  }
  // Whatever happened, the user learns what was written.
  if (!failure.isNull()) AppLog::Log(QStringLiteral("The copy ended early: ") + failure);
  // What the result counts is on the disk: a file that could not be flushed is taken out first.
  run.Finish();
  _finalResult = QStringLiteral("Copied ") + Num(run.Written()) + QStringLiteral(" photos in ") +
                 Num(run.AlbumsCopied()) + QStringLiteral(" albums");
  _finalDetail = ExportReport::Result(run, _photos);
  if (run.Written() > 0 && !run.GaveUpOnTheDisk()) LookAtCopiedFolder();
  if (!_finalDetail.isEmpty()) AppLog::Log(_finalResult + QStringLiteral(". ") + _finalDetail);
  App().ServerLoggerFWS().LogMessage(QStringLiteral("FinishedCopying"), _finalResult);
  _tmrShowExportFinishedForm.SetPeriod(1);
  _tmrShowExportFinishedForm.SetMode(Timer::ModeSingle);
}

// The result offers the folder only where it holds the photos, and says so
// where someone took it or them away during the copy. A disk that does not
// answer now offers nothing.
void PhotoExporterForm::LookAtCopiedFolder() {
  const auto state = _disk->Call([copied = _copied] { return copied.Look(); });
  if (!state) return;
  _offerFolder = *state == CopiedFolder::State::HoldsPhotos;
  if (_offerFolder) return;
  const QString folder = _copied.Item().NativePath();
  const QString gone =
      *state == CopiedFolder::State::Gone
          ? QStringLiteral("The folder \"%1\" is no longer there: it was moved or removed during the copy.")
          : QStringLiteral("The folder \"%1\" no longer holds the copied photos: they were moved or removed "
                           "during the copy.");
  if (!_finalDetail.isEmpty()) _finalDetail += u'\n';
  _finalDetail += gone.arg(folder);
}

void PhotoExporterForm::ShowAlbum(std::int64_t number, ImageAlbum& album) {
  _albumTitle = album.Title().simplified();
  _albumNumber = number;
  ShowAlbumLine();
}

// The album line is one line whatever the title: a long one is shortened so
// that the album count always shows.
void PhotoExporterForm::ShowAlbumLine() {
  if (_albumNumber == 0) return;
  const QString before = QStringLiteral("In album ");
  const QString count = QStringLiteral(" (") + Num(_albumNumber) + QStringLiteral(" of ") +
                        Num(static_cast<std::int64_t>(_albums.size())) + QStringLiteral(")");
  const QFontMetrics metrics = _txt2->fontMetrics();
  // Text shaped as a whole (right-to-left scripts) can be wider than its parts.
  QString line;
  for (int room = _txt2->width() - metrics.horizontalAdvance(before + count);;
       room -= metrics.averageCharWidth()) {
    line = before + metrics.elidedText(_albumTitle, Qt::ElideRight, std::max(0, room)) + count;
    if (room <= 0 || metrics.horizontalAdvance(line) <= _txt2->width()) break;
  }
  _txt2->SetText(line);
}

void PhotoExporterForm::resizeEvent(QResizeEvent* event) {
  HelperWindowFWS::resizeEvent(event);
  ShowAlbumLine();
}

void PhotoExporterForm::ShowPhoto(std::int64_t inAlbum, std::int64_t number, ImageAlbum& album) {
  ShowPhotoLines(inAlbum, number, album);
  if (AfterPhoto) AfterPhoto(static_cast<int>(number));
}

void PhotoExporterForm::ShowPhotoLines(std::int64_t inAlbum, std::int64_t number, ImageAlbum& album) {
  _txt1->SetText(QStringLiteral("Copying photo (") + Num(inAlbum) + QStringLiteral(" of ") +
                 Num(album.ImageCount()) + QStringLiteral(")"));
  _txt3->SetText(QStringLiteral("Photo (") + Num(number) + QStringLiteral(" of ") + Num(_photos.Resolved) +
                 QStringLiteral(") total"));
}

void PhotoExporterForm::tmrShowExportFinishedForm_Action() {
  if (_noFolder) return Close();
  auto* page = new PhotoExporterFinishedForm(_finalResult, _destination, _finalDetail);
  if (_offerFolder) page->OfferFolder(_copied);
  page->Show();
}
