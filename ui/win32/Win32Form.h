#pragma once

#include <windows.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/Commands.h"
#include "ui/form/FormControls.h"
#include "ui/form/FormDescription.h"
#include "ui/win32/Win32Dialogs.h"
#include "ui/win32/Win32MapWindow.h"

namespace orvane::win32 {

// The dots per inch the form description's pixels are given at.
inline constexpr int kDesignedDpi = 96;

// The main window as the platform's standard controls, created from the form description. It
// forwards each control's events to the description's routes and runs each command to its end
// inside the handler of the click that started it, pumping the message loop meanwhile.
class Win32Form final : public form::FormControls {
 public:
  Win32Form(HINSTANCE instance, ProgrammerLink& link, Clock& clock,
            Win32Dialogs dialogs = StandardWin32Dialogs());
  ~Win32Form() override;
  Win32Form(const Win32Form&) = delete;
  Win32Form& operator=(const Win32Form&) = delete;

  HWND Window() const { return window_; }
  // A described control's window, or null.
  HWND ControlWindow(std::string_view name) const;
  // A described menu item's command identifier, or 0.
  UINT MenuCommand(std::string_view name) const;
  HMENU MenuBar() const { return menu_bar_; }
  // The dots per inch the window is laid out for.
  int Dpi() const { return dpi_; }
  // The name of the control or heading behind a window or a submenu, or empty.
  std::string_view NameOf(HWND control) const;
  std::string_view NameOfSubmenu(HMENU submenu) const;

  // What a click on the button or menu item of that name does, whatever its state.
  void Activate(std::string_view name);
  // The block map's window once Edit > Block map has opened it, or null.
  Win32MapWindow* BlockMap() const { return block_map_.get(); }
  // Called once the window is gone (the application ends its message loop then).
  std::function<void()> on_destroyed;

  // The controls as the command console uses them.
  void SetEnabled(std::string_view name, bool enabled) override;
  bool Checked(std::string_view name) override;
  std::string Text(std::string_view name) override;
  void SetText(std::string_view name, const std::string& text) override;
  void AppendLine(std::string_view name, const std::string& text) override;
  int Position(std::string_view name) override;
  void SetPosition(std::string_view name, int position) override;
  void SetBarColor(std::string_view name, Colorref color) override;
  void PumpEvents() override;
  std::optional<std::string> ChooseSaveFile(const std::string& proposed_name) override;
  std::optional<std::string> ChooseOpenFile() override;
  std::optional<std::string> ChooseOpenFileIn(const std::string& folder) override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControls();
  void CreateMenuBar();
  void Layout();
  void MakeFonts();
  int Scale(int pixels) const;
  // The control's rectangle in client pixels at the window's dpi.
  RECT Placement(const form::Control& control) const;
  int CaptionWidth(const form::Control& control) const;
  void DrawButton(const DRAWITEMSTRUCT& item);
  void OnCommand(WORD id, WORD code);
  void RunCommand(form::Command command);
  void Select(std::string_view radio_item);
  void OpenBlockMap();

  HINSTANCE instance_;
  Win32Dialogs dialogs_;
  form::DescribedConsole console_;
  CommandContext context_;
  HWND window_ = nullptr;
  HMENU menu_bar_ = nullptr;
  std::vector<HWND> controls_;  // in the order of form::Controls()
  std::map<HMENU, std::string_view> submenus_;
  HFONT window_font_ = nullptr;
  HFONT button_font_ = nullptr;
  HBITMAP picture_ = nullptr;
  int dpi_ = kDesignedDpi;
  bool log_has_lines_ = false;
  bool running_ = false;
  bool close_requested_ = false;
  // The last report with block records and its memory, for the map window.
  std::optional<CommandReport> mapped_;
  Memory mapped_memory_ = Memory::Rom;
  std::unique_ptr<Win32MapWindow> block_map_;
};

}  // namespace orvane::win32
