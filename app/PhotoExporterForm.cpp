#include "PhotoExporterForm.h"

#include "AppLog.h"
#include "AppServices.h"
#include "Cooperative.h"
#include "ImageAlbum.h"
#include "Path.h"
#include "PhotoExporterFinishedForm.h"
#include "PhotoExporterFormToolbar.h"
#include "Picture.h"
#include "StaticTextFlickerFree.h"
#include "iPodImage.h"
#include "iPodImageFormat.h"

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

PhotoExporterForm::PhotoExporterForm(std::vector<std::shared_ptr<ImageAlbum>> albums, FolderItem destination,
                                     QWidget* parent)
    : HelperWindowFWS(parent), _destination(std::move(destination)), _albums(std::move(albums)),
      _txt1(MakeLine(this, 20)), _txt2(MakeLine(this, 52)), _txt3(MakeLine(this, 84)),
      _tmrShowExportFinishedForm(this) {
  resize(443, 156);
  for (QWidget* line : {_txt1, _txt2, _txt3})
    LockToEdges(line, AnchoredLayout::Left | AnchoredLayout::Top | AnchoredLayout::Right);
  _tmrShowExportFinishedForm.SetMode(Timer::ModeOff);
  _tmrShowExportFinishedForm.SetPeriod(1);
  _tmrShowExportFinishedForm.OnAction = [this] { tmrShowExportFinishedForm_Action(); };
  _thread1.OnRun = [this] { Thread1_Run(); };
}

PhotoExporterForm::~PhotoExporterForm() = default;

void PhotoExporterForm::Event_Open() {
  _thread1.Run();
  update();
}

std::shared_ptr<::Toolbar> PhotoExporterForm::Toolbar() {
  return std::make_shared<PhotoExporterFormToolbar>();
}

void PhotoExporterForm::ToolbarAction(MainWindowFWSToolbar*, ToolItem* item) {
  if (item && item->Name() == QLatin1String("tbrStop")) _cancel = true;
}

void PhotoExporterForm::Thread1_Run() {
  _total = 0;
  for (const auto& album : _albums) {
    for (std::size_t i = 0, n = album->Images().size(); i < n; ++i) {
      ++_total;
      platform::Yield();
    }
    platform::Yield();
  }
  QString failure;
  try {
    CopyAlbums();
  } catch (const std::exception& e) {
    failure = QString::fromUtf8(e.what());
  }
  // Whatever happened, the user learns what was written.
  if (!failure.isNull()) AppLog::Log(QStringLiteral("The copy ended early: ") + failure);
  const std::int64_t albums = std::min(_albumNumber, static_cast<std::int64_t>(_albums.size()));
  _finalResult = QStringLiteral("Copied ") + Num(_written) + QStringLiteral(" photos in ") + Num(albums) +
                 QStringLiteral(" albums");
  App().ServerLoggerFWS().LogMessage(QStringLiteral("FinishedCopying"), _finalResult);
  _tmrShowExportFinishedForm.SetPeriod(1);
  _tmrShowExportFinishedForm.SetMode(Timer::ModeSingle);
}

// Stop is looked at before each photo only: the photo being written is
// finished, and an album reached meanwhile still gets its folder.
void PhotoExporterForm::CopyAlbums() {
  const auto albumCount = static_cast<std::int64_t>(_albums.size());
  std::int64_t p = 1;
  for (_albumNumber = 1; _albumNumber <= albumCount; ++_albumNumber) {
    const auto& album = _albums[static_cast<std::size_t>(_albumNumber - 1)];
    const QString title = album->Title();
    _txt2->SetText(QStringLiteral("In album ") + title + QStringLiteral(" (") + Num(_albumNumber) +
                   QStringLiteral(" of ") + Num(albumCount) + QStringLiteral(")"));
    const QString name = Path::CleanStringForFileName(title);
    const FolderItem folder = _destination.Child(name);
    if (!folder.CreateAsFolder())
      AppLog::Log(QStringLiteral("Could not create the album folder ") + folder.NativePath());
    std::int64_t i = 1;
    for (const auto& image : album->Images()) {
      if (_cancel) return;
      _txt1->SetText(QStringLiteral("Copying photo (") + Num(i) + QStringLiteral(" of ") +
                     Num(album->ImageCount()) + QStringLiteral(")"));
      _txt3->SetText(QStringLiteral("Photo (") + Num(p) + QStringLiteral(" of ") + Num(_total) +
                     QStringLiteral(") total"));
      const QString fileName =
          name + QLatin1Char(' ') + QString::number(image->Id()) + QStringLiteral(".jpg");
      if (ExportPhoto(*image, folder.Child(fileName), title)) ++_written;
      if (AfterPhoto) AfterPhoto(static_cast<int>(p));
      ++p, ++i;
      platform::Yield();
    }
    platform::Yield();
  }
}

bool PhotoExporterForm::ExportPhoto(iPodImage& image, const FolderItem& file, const QString& title) {
  QString why;
  try {
    const auto format = image.LargestFormat();
    const auto picture = format ? format->PictureFromFile() : nullptr;
    if (!format)
      why = QStringLiteral("it has no stored image");
    else if (!picture)
      why = QStringLiteral("its image cannot be decoded");
    else if (picture->SaveAsJPEG(file, &why))
      return true;
  } catch (const std::exception& e) {
    why = QString::fromUtf8(e.what());
  }
  AppLog::Log(QStringLiteral("Skipped photo ") + QString::number(image.Id()) + QStringLiteral(" of album ") +
              title + QStringLiteral(": ") + why);
  return false;
}

void PhotoExporterForm::tmrShowExportFinishedForm_Action() {
  auto* page = new PhotoExporterFinishedForm(_finalResult, _destination);
  page->Show();
}
