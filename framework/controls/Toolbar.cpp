/*
 * An ordered list of shared tool items; Append checks the item through RequireObject, and Item and
 * Remove check the index first.
 */
#include "Toolbar.h"

#include "Exceptions.h"

namespace {
// With a count of 0, every index throws.
void CheckIndex(int index, int count) {
  if (index < 0 || index >= count)
    throw OutOfBoundsException(QStringLiteral("Toolbar: item %1 asked for, %2 held").arg(index).arg(count));
}
} // namespace

void Toolbar::Append(std::shared_ptr<ToolItem> item) {
  RequireObject(item, "Toolbar.Append: no item");
  _items.push_back(std::move(item));
}

std::shared_ptr<ToolItem> Toolbar::Item(int index) const {
  CheckIndex(index, Count());
  return _items[static_cast<std::size_t>(index)];
}

void Toolbar::Remove(int index) {
  CheckIndex(index, Count());
  _items.erase(_items.begin() + index);
}
