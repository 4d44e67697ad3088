#pragma once
// The page that offers a newer version: its version, the version the user has,
// free or paid, the release notes, and "Download Update" / "Remind Me Later".
// Texts from the server are shown as plain text. Neither button removes the page.

#include "HelperWindowFWS.h"

class PushButtonCrossPlatform;
class QLabel;
class QTextEdit;

class UpdateAvailiableWindowFWS : public HelperWindowFWS {
  Q_OBJECT
public:
  // `downloadSha256`: the hex SHA-256 the installer must have; empty when the server named none.
  UpdateAvailiableWindowFWS(bool isFree, const QString& version, const QString& description,
                            const QString& downloadUrl, bool forceUpdate, const QString& downloadSha256 = {});
  ~UpdateAvailiableWindowFWS() override;

  static constexpr int kWidth = 602;
  static constexpr int kHeight = 411;

  QLabel* Canvas2 = nullptr;
  QLabel* txtHeadline = nullptr;
  QLabel* txtNewVersion = nullptr;
  QLabel* txtCurrentVersion = nullptr;
  QLabel* txtFreeOrPaid = nullptr;
  QLabel* StaticText4 = nullptr;
  QTextEdit* txtDescription = nullptr;
  PushButtonCrossPlatform* btnSkip = nullptr;
  PushButtonCrossPlatform* btnDownload = nullptr;

  QString DownloadUrl() const { return mDownloadUrl; }
  bool ForceUpdate() const { return mForceUpdate; }

protected:
  void Event_Open() override;

private:
  QLabel* MakeText(const QString& name, const QString& text, int top);
  void Fill(bool isFree, const QString& version, const QString& description);
  void Canvas2_Open();
  void btnDownload_Action();
  void btnSkip_Action();

  QString mDownloadUrl;
  bool mForceUpdate = false;
  QString mDownloadSha256;
};
