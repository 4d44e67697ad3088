#pragma once
// The incompatibility page's toolbar: "Close Program", a flexible space, and
// "Visit " + the maker's site.

#include "Toolbar.h"

class winNotCompatibleToolbar : public Toolbar {
public:
  explicit winNotCompatibleToolbar(const QString& siteName);

  std::shared_ptr<ToolItem> tbrClose;
  std::shared_ptr<ToolItem> ToolItem2;
  std::shared_ptr<ToolItem> tbrWebsite;
};
