#pragma once
// The result page's toolbar: "Back", a flexible space, "Show Copied Files".

#include "Toolbar.h"

class PhotoExporterFinishedToolbar : public Toolbar {
public:
  PhotoExporterFinishedToolbar();

  std::shared_ptr<ToolItem> tbrBack;
  std::shared_ptr<ToolItem> ToolItem2;
  std::shared_ptr<ToolItem> tbrShow;
};
