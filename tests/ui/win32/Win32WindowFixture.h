#pragma once

#include <windows.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "tests/support/HookedTransport.h"
#include "ui/win32/Win32Form.h"

namespace orvane::testing {

// The Win32 window on the emulated programmer and a virtual clock, in this process, with
// dialogs and message boxes that answer from fields instead of showing.
class Win32WindowFixture {
 public:
  Win32WindowFixture();
  ~Win32WindowFixture();

  HWND Control(std::string_view name) const;
  // A click as the user makes it: the button's handler runs, and any command with it, before
  // this returns.
  void Click(std::string_view button) const;
  void ChooseMenuItem(std::string_view item) const;
  bool Enabled(std::string_view name) const;
  bool Checked(std::string_view name) const;
  std::string Log() const;  // the log pane's lines, joined by "\n"
  std::string Status() const;
  int Progress() const;
  // Handles what is waiting in the message queue, as the application's loop would.
  void Pump() const;
  // The window's move to a screen of `dpi` dots per inch: the message the system sends it then,
  // and a screen with the room of this one at that dpi (at twice the dpi, twice the pixels
  // across), so the window's size there is not cut to this screen's.
  void MoveToScreenAt(int dpi) const;

  struct Message {
    std::wstring text;
    std::wstring title;
    UINT type;
  };

  std::filesystem::path folder;
  std::string save_path;
  std::optional<std::string> open_path;
  std::vector<std::string> backup_dialog_folders;  // where each restore's chooser opened
  std::vector<std::string> proposed_names;
  std::vector<Message> messages;
  bool destroyed = false;

  VirtualClock clock;
  std::shared_ptr<Cartridge> cartridge = std::make_shared<Cartridge>();
  HookedTransport* transport;  // owned by link
  ProgrammerLink link;
  std::unique_ptr<win32::Win32Form> form;
};

}  // namespace orvane::testing
