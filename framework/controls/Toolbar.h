#pragma once
// A page's toolbar: the items, in order, that the host window shows while the
// page is on top. Pages subclass it and keep their buttons in members.

#include "ToolItem.h"

#include <memory>
#include <vector>

class Toolbar {
public:
  virtual ~Toolbar() = default;

  void Append(std::shared_ptr<ToolItem> item);
  int Count() const { return static_cast<int>(_items.size()); }
  // Raises OutOfBoundsException outside 0 … Count() - 1.
  std::shared_ptr<ToolItem> Item(int index) const;
  void Remove(int index);

private:
  std::vector<std::shared_ptr<ToolItem>> _items;
};
