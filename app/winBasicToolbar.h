#pragma once
// The summary page's toolbar: "Back", a flexible space, "Copy To Hard Drive".

#include "Toolbar.h"

class winBasicToolbar : public Toolbar {
public:
  winBasicToolbar();

  std::shared_ptr<ToolItem> tbrBack;
  std::shared_ptr<ToolItem> ToolItem2;
  std::shared_ptr<ToolItem> tbrHardDrive;
};
