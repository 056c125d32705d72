#pragma once

#include <windows.h>

#include <memory>
#include <string>
#include <vector>

#include "ui/form/MapWindow.h"

namespace orvane::win32 {

// The class name of the block map's window.
inline constexpr wchar_t kMapWindowClass[] = L"OrvaneBlockMap";

// The block map in a window of its own, owned by the main window (it stays beside it, not
// modal): the map's picture, the hover line under it and a clicked cell's hex diff to its right.
// Closing it hides it; the main window shows it again.
class Win32MapWindow {
 public:
  Win32MapWindow(HINSTANCE instance, HWND owner);
  ~Win32MapWindow();
  Win32MapWindow(const Win32MapWindow&) = delete;
  Win32MapWindow& operator=(const Win32MapWindow&) = delete;

  // Draws the map of `report` on `memory`, a clicked cell's diff cleared (shown or not).
  void Show(const CommandReport& report, Memory memory);

  HWND Window() const { return window_; }
  HWND HoverLine() const { return hover_; }
  HWND DiffPane() const { return diff_; }

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void Paint();
  void ShowHover();

  HWND window_ = nullptr;
  HWND hover_ = nullptr;
  HWND diff_ = nullptr;
  HFONT font_ = nullptr;
  HFONT fixed_font_ = nullptr;
  std::unique_ptr<form::MapWindowState> state_;
  // The picture as a bottom-up 24-bit DIB: blue, green, red, rows padded to 4 bytes.
  BITMAPINFO bitmap_info_{};
  std::vector<std::uint8_t> bits_;
  bool tracking_leave_ = false;
};

}  // namespace orvane::win32
