#pragma once
// The export page: writes every photo of the given albums as a JPEG file into
// one folder per album inside the export folder, with three progress lines and
// Stop, then hands over to the result page. A photo that cannot be decoded or
// saved is skipped and logged; the run always reaches the result page.

#include "FolderItem.h"
#include "HelperWindowFWS.h"
#include "Thread.h"
#include "Timer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class ImageAlbum;
class StaticTextFlickerFree;
class iPodImage;

class PhotoExporterForm : public HelperWindowFWS {
  Q_OBJECT
public:
  PhotoExporterForm(std::vector<std::shared_ptr<ImageAlbum>> albums, FolderItem destination,
                    QWidget* parent = nullptr);
  ~PhotoExporterForm() override;

  std::shared_ptr<::Toolbar> Toolbar() override;
  void ToolbarAction(MainWindowFWSToolbar* toolbar, ToolItem* item) override;

  StaticTextFlickerFree* txt1() const { return _txt1; }
  StaticTextFlickerFree* txt2() const { return _txt2; }
  StaticTextFlickerFree* txt3() const { return _txt3; }
  Thread& Thread1() { return _thread1; }
  QString FinalResult() const { return _finalResult; }
  // Set by a test to act after each photo of the run (the photo's running number).
  std::function<void(int)> AfterPhoto;

protected:
  void Event_Open() override;

private:
  void Thread1_Run();
  void CopyAlbums();
  // Writes one photo; false (logged) when it could not be written.
  bool ExportPhoto(iPodImage& image, const FolderItem& file, const QString& title);
  void tmrShowExportFinishedForm_Action();

  FolderItem _destination;
  std::vector<std::shared_ptr<ImageAlbum>> _albums;
  QString _finalResult;
  bool _cancel = false;
  std::int64_t _total = 0;
  std::int64_t _albumNumber = 0; // the album being copied, 1-based
  std::int64_t _written = 0;
  StaticTextFlickerFree* _txt1;
  StaticTextFlickerFree* _txt2;
  StaticTextFlickerFree* _txt3;
  Timer _tmrShowExportFinishedForm;
  // Last, so that it is unwound before anything it uses goes.
  Thread _thread1;
};
