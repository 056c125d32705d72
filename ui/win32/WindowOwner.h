#pragma once

#include <windows.h>

namespace orvane::win32 {

// The object a window procedure forwards to: the one passed as the creation parameter, kept
// in the window's user data from WM_NCCREATE on. Null before then and after it is cleared.
template <typename Owner>
Owner* WindowOwner(HWND window, UINT message, LPARAM lparam) {
  if (message == WM_NCCREATE) {
    auto* owner = static_cast<Owner*>(reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(owner));
  }
  return reinterpret_cast<Owner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

}  // namespace orvane::win32
