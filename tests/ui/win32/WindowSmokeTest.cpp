// The built orvane.exe driven from outside, as another program sees it: clicks posted to its
// buttons, menu commands posted to the window, its controls read back through their messages.
// One window process per group of cases: each takes seconds to end under Wine.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/WideText.h"
#include "ui/win32/ControlIds.h"

namespace {

using orvane::Utf8FromWide;
using orvane::WideFromUtf8;
using orvane::win32::ControlId;
using orvane::win32::MenuItemId;

std::filesystem::path window_program;

// Long enough for a slow machine; a working window answers in well under a second.
constexpr auto kPatience = std::chrono::seconds(60);

bool WaitUntil(const std::function<bool()>& done) {
  const auto end = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

std::string TextOf(HWND window) {
  wchar_t text[65536];
  DWORD_PTR length = 0;
  SendMessageTimeoutW(window, WM_GETTEXT, 65536, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000,
                      &length);
  std::string narrow = Utf8FromWide(std::wstring_view(text, length));
  std::erase(narrow, '\r');
  return narrow;
}

struct FoundWindow {
  DWORD process;
  std::wstring title;
  HWND window = nullptr;
};

// A dialog or message box of the process, shown over its window.
HWND FindDialog(DWORD process, const std::wstring& title) {
  FoundWindow found{process, title};
  EnumWindows(
      [](HWND window, LPARAM parameter) -> BOOL {
        auto& wanted = *reinterpret_cast<FoundWindow*>(parameter);
        DWORD owner = 0;
        GetWindowThreadProcessId(window, &owner);
        wchar_t class_name[16] = {};
        GetClassNameW(window, class_name, 16);
        wchar_t caption[128] = {};
        GetWindowTextW(window, caption, 128);
        if (owner == wanted.process && IsWindowVisible(window) &&
            std::wstring(class_name) == L"#32770" &&
            (wanted.title.empty() || wanted.title == caption)) {
          wanted.window = window;
          return FALSE;
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found.window;
}

// orvane.exe on the emulated programmer in a folder of its own, on a virtual clock.
class RunningWindow {
 public:
  explicit RunningWindow(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    SetEnvironmentVariableW(L"ORVANE_EMULATOR", folder.wstring().c_str());
    SetEnvironmentVariableW(L"ORVANE_VIRTUAL_CLOCK", L"1");
    std::wstring command = L"\"" + window_program.wstring() + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process_)) {
      ADD_FAILURE() << "cannot start " << window_program;
      return;
    }
    WaitForInputIdle(process_.hProcess, 30000);
    // Shown once all its controls are there.
    WaitUntil([this] {
      window = FindWindowW(orvane::win32::kMainWindowClass, nullptr);
      return window != nullptr && IsWindowVisible(window);
    });
  }
  ~RunningWindow() {
    if (!process_.hProcess)
      return;
    if (WaitForSingleObject(process_.hProcess, 0) == WAIT_TIMEOUT) {
      PostMessageW(window, WM_CLOSE, 0, 0);
      if (WaitForSingleObject(process_.hProcess, 30000) == WAIT_TIMEOUT)
        TerminateProcess(process_.hProcess, 1);
    }
    CloseHandle(process_.hThread);
    CloseHandle(process_.hProcess);
  }

  HWND Control(std::string_view name) const { return GetDlgItem(window, ControlId(name)); }
  void Click(std::string_view button) const { PostMessageW(Control(button), BM_CLICK, 0, 0); }
  void Choose(std::string_view item) const {
    PostMessageW(window, WM_COMMAND, MAKEWPARAM(MenuItemId(item), 0), 0);
  }
  std::string Log() const { return TextOf(Control("Memo1")); }
  bool Idle() const { return IsWindowEnabled(Control("BitBtn1")); }
  int Progress() const {
    return static_cast<int>(SendMessageW(Control("ProgressBar1"), PBM_GETPOS, 0, 0));
  }
  // Waits for a command's end: its last line logged and the window idle again.
  bool WaitForLine(const std::string& line) const {
    return WaitUntil([&] { return Idle() && Log().find(line) != std::string::npos; });
  }
  // Types `path` into the file dialog the window shows and chooses it.
  bool AnswerFileDialog(const std::filesystem::path& path) const {
    HWND dialog = nullptr;
    if (!WaitUntil([&] { return (dialog = FindDialog(process_.dwProcessId, L"")) != nullptr; }))
      return false;
    HWND name = GetDlgItem(dialog, 1148);  // the file name box (cmb13)
    if (!name)
      name = GetDlgItem(dialog, 1152);  // edt1, in the older layout
    SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.wstring().c_str()));
    PostMessageW(GetDlgItem(dialog, IDOK), BM_CLICK, 0, 0);
    return WaitUntil([&] { return !IsWindow(dialog); });
  }
  DWORD Process() const { return process_.dwProcessId; }
  bool Ended(DWORD* status) const {
    if (WaitForSingleObject(process_.hProcess, 30000) != WAIT_OBJECT_0)
      return false;
    return GetExitCodeProcess(process_.hProcess, status);
  }

  HWND window = nullptr;

 private:
  PROCESS_INFORMATION process_{};
};

// A folder of the test's own, gone with it.
class TestFolder {
 public:
  explicit TestFolder(const char* name)
      : path_(std::filesystem::temp_directory_path() /
              ("orvane-smoke-" + std::to_string(GetCurrentProcessId()) + "-" + name)) {
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  std::filesystem::path operator/(const char* name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

TEST(WindowSmoke, CommandsFromButtonsAndMenuOnTheEmulatedProgrammer) {
  const TestFolder folder("commands");
  RunningWindow w(folder / "cartridge");
  ASSERT_NE(w.window, nullptr);

  w.Click("BitBtn1");
  ASSERT_TRUE(w.WaitForLine("Orvane is present!")) << w.Log();
  EXPECT_FALSE(IsWindowEnabled(w.Control("BitBtn5")));
  EXPECT_EQ(TextOf(w.Control("Label3")), "ORVANE DEMO CART");

  // Edit > Read clicks Read: the save dialog, then the dump.
  w.Choose("Read1");
  ASSERT_TRUE(w.AnswerFileDialog(folder / "dump.vb"));
  ASSERT_TRUE(w.WaitForLine("Read size 8192 is done.")) << w.Log();
  EXPECT_EQ(std::filesystem::file_size(folder / "dump.vb"), 8192u);
  EXPECT_EQ(w.Progress(), 100);
  EXPECT_EQ(TextOf(w.Control("StatusBar1")), "");

  // File > SRAM selects it; Write then lays an image into the SRAM.
  w.Choose("SRAM1");
  ASSERT_TRUE(WaitUntil([&] {
    return SendMessageW(w.Control("RadioGroup1Sram"), BM_GETCHECK, 0, 0) == BST_CHECKED;
  }));
  std::ofstream(folder / "image.bin", std::ios::binary) << std::string(2048, 'S');
  w.Click("BitBtn3");
  ASSERT_TRUE(w.AnswerFileDialog(folder / "image.bin"));
  ASSERT_TRUE(w.WaitForLine("Write size 2048 is done.")) << w.Log();

  // The ROM's erase waits 45 s on the programmer's clock: virtual here.
  w.Choose("ROM1");
  w.Click("BitBtn4");
  ASSERT_TRUE(w.WaitForLine("Erasing is done.")) << w.Log();
}

TEST(WindowSmoke, CancelStopsAReadPart) {
  const TestFolder folder("cancel");
  RunningWindow w(folder / "cartridge");
  ASSERT_NE(w.window, nullptr);
  SendMessageW(w.Control("ComboBox1"), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"8388608"));
  w.Click("BitBtn2");
  ASSERT_TRUE(w.AnswerFileDialog(folder / "big.vb"));
  ASSERT_TRUE(WaitUntil([&] { return w.Progress() > 0; }));
  w.Click("BitBtn5");
  ASSERT_TRUE(w.WaitForLine("is done.")) << w.Log();
  EXPECT_LT(std::filesystem::file_size(folder / "big.vb"), 8388608u);
  EXPECT_EQ(w.Log().find("Read size 8388608 is done."), std::string::npos) << w.Log();
}

TEST(WindowSmoke, AboutShowsItsBoxAndExitEndsTheProgram) {
  const TestFolder folder("about");
  RunningWindow w(folder / "cartridge");
  ASSERT_NE(w.window, nullptr);
  w.Choose("About1");
  HWND box = nullptr;
  ASSERT_TRUE(WaitUntil([&] { return (box = FindDialog(w.Process(), L"About")) != nullptr; }));
  EXPECT_EQ(TextOf(GetDlgItem(box, 0xFFFF)), "Orvane Software");
  EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
  EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
  const HWND icon = GetDlgItem(box, 20);  // the box's icon, shown only with one
  EXPECT_TRUE(!icon || !IsWindowVisible(icon));
  PostMessageW(GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
  ASSERT_TRUE(WaitUntil([&] { return !IsWindow(box); }));
  EXPECT_EQ(w.Log(), "");

  w.Choose("Exit1");
  DWORD status = 1;
  ASSERT_TRUE(w.Ended(&status));
  EXPECT_EQ(status, 0u);
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (argc < 2) {
    fprintf(stderr, "usage: %s ORVANE.EXE\n", argv[0]);
    return 2;
  }
  // A path from the build machine is on Wine's drive Z:.
  std::string program = argv[1];
  if (program.starts_with('/'))
    program = "Z:" + program;
  window_program = std::filesystem::path(program).make_preferred();
  return RUN_ALL_TESTS();
}
