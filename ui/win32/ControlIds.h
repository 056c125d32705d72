#pragma once

#include <windows.h>

#include <string_view>

namespace orvane::win32 {

// The identifiers the window gives its controls and menu items, numbered from the form
// description's order; a program that drives the window from outside finds them by the same.
// 0 for a name the description does not have.
WORD ControlId(std::string_view name);
UINT MenuItemId(std::string_view name);

// The class name of the main window.
inline constexpr wchar_t kMainWindowClass[] = L"OrvaneTForm1";

}  // namespace orvane::win32
