#pragma once
// The export page's toolbar: a blank disabled item (no way back), a flexible
// space, "Stop".

#include "Toolbar.h"

class PhotoExporterFormToolbar : public Toolbar {
public:
  PhotoExporterFormToolbar();

  std::shared_ptr<ToolItem> ToolItem1;
  std::shared_ptr<ToolItem> ToolItem2;
  std::shared_ptr<ToolItem> tbrStop;
};
