#pragma once
// The device selection page's toolbar: "Search", a flexible space, "Next".

#include "Toolbar.h"

class winSelectIDeviceToolbar : public Toolbar {
public:
  winSelectIDeviceToolbar();

  std::shared_ptr<ToolItem> ToolItem2; // "Search"; does nothing
  std::shared_ptr<ToolItem> ToolItem1;
  std::shared_ptr<ToolItem> tbrNext;
};
