#pragma once
// The summary page's toolbar: "Back", a flexible space, "Copy To Hard Drive"
// where there is something to copy.

#include "Toolbar.h"

class winBasicToolbar : public Toolbar {
public:
  explicit winBasicToolbar(bool copy = true);

  std::shared_ptr<ToolItem> tbrBack;
  std::shared_ptr<ToolItem> ToolItem2;
  std::shared_ptr<ToolItem> tbrHardDrive; // null without a copy
};
