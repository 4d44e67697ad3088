#pragma once
// The result page's toolbar: "Back", a flexible space, "Show Copied Files"
// where there is a folder to show.

#include "Toolbar.h"

class PhotoExporterFinishedToolbar : public Toolbar {
public:
  explicit PhotoExporterFinishedToolbar(bool show = true);

  std::shared_ptr<ToolItem> tbrBack;
  std::shared_ptr<ToolItem> ToolItem2;
  std::shared_ptr<ToolItem> tbrShow; // null without a folder
};
