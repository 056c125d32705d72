#include "ui/win32/ControlIds.h"

#include <algorithm>

#include "ui/form/FormDescription.h"

namespace orvane::win32 {

namespace {
constexpr WORD kFirstControlId = 100;
constexpr UINT kFirstMenuId = 1000;

template <typename Table>
int IndexIn(const Table& table, std::string_view name) {
  const auto found = std::find_if(table.begin(), table.end(),
                                  [name](const auto& entry) { return entry.name == name; });
  return found == table.end() ? -1 : static_cast<int>(found - table.begin());
}
}  // namespace

WORD ControlId(std::string_view name) {
  const int index = IndexIn(form::Controls(), name);
  return index < 0 ? WORD{0} : static_cast<WORD>(kFirstControlId + index);
}

UINT MenuItemId(std::string_view name) {
  const int index = IndexIn(form::Menu(), name);
  return index < 0 ? 0 : kFirstMenuId + static_cast<UINT>(index);
}

}  // namespace orvane::win32
