#pragma once
// Companion of the host toolbar for laying out its flexible spaces. The
// toolbar's layout already gives the spaces the room left over, so there is
// nothing to do here; the host still calls Resize wherever the layout changes.

#include <QPointer>

class MainWindowFWSToolbar;
class ToolItem;

class FlexibleSpaceToolbar {
public:
  explicit FlexibleSpaceToolbar(MainWindowFWSToolbar* toolbar);
  void Resize() {}

private:
  QPointer<MainWindowFWSToolbar> mToolbar;
};
