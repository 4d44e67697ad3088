#pragma once
// The incompatibility page's toolbar: "Back" where the page offers a way back,
// "Close Program", a flexible space, and "Visit " + the maker's site.

#include "Toolbar.h"

class winNotCompatibleToolbar : public Toolbar {
public:
  winNotCompatibleToolbar(const QString& siteName, bool back);

  std::shared_ptr<ToolItem> tbrBack; // null without a way back
  std::shared_ptr<ToolItem> tbrClose;
  std::shared_ptr<ToolItem> ToolItem2;
  std::shared_ptr<ToolItem> tbrWebsite;
};
