// The Win32 window in this process: its real controls against the form description, and the
// commands run from its buttons and menu on the emulated programmer.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>

#include <fstream>
#include <iterator>

#include "commands/CancelRequested.h"
#include "link/Codes.h"
#include "map/BlockMap.h"
#include "platform/WideText.h"
#include "tests/ui/win32/Win32LayoutReader.h"
#include "tests/ui/win32/Win32WindowFixture.h"
#include "ui/form/FormDescription.h"
#include "ui/form/MapWindow.h"

namespace orvane::testing {
namespace {

// The controls the states switch that are not in the state `busy` gives them.
std::vector<std::string> OffState(const Win32WindowFixture& f, bool busy) {
  std::vector<std::string> wrong;
  for (const form::StateRule& rule : form::StateRules()) {
    if (f.Enabled(rule.name) != form::EnabledInState(rule.name, busy))
      wrong.push_back(std::string(rule.name));
  }
  return wrong;
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::vector<char> FileBytes(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// An image file of `size` bytes that do not repeat within a block, chosen for the next Write.
std::vector<char> ChooseImage(Win32WindowFixture& f, int size) {
  std::vector<char> bytes(static_cast<std::size_t>(size));
  for (int i = 0; i < size; ++i)
    bytes[static_cast<std::size_t>(i)] = static_cast<char>(i * 7 + i / 251);
  const auto path = f.folder / "image.bin";
  std::ofstream(path, std::ios::binary).write(bytes.data(), size);
  f.open_path = path.string();
  return bytes;
}

TEST(Win32Window, TheWindowIsItsDescription) {
  Win32WindowFixture f;
  Win32LayoutReader reader(*f.form);
  const auto differences = form::LayoutDifferences(reader);
  for (const auto& line : differences)
    ADD_FAILURE() << line;
  EXPECT_TRUE(differences.empty());
}

// On a screen of another text size the window scales the description's 96-dpi geometry and
// fonts; read back at that scale, it is the description still.
TEST(Win32Window, AtAnotherDpiTheWindowIsItsDescriptionScaled) {
  for (int dpi : {120, 144, 192}) {
    Win32WindowFixture f;
    f.MoveToScreenAt(dpi);
    ASSERT_EQ(f.form->Dpi(), dpi);
    Win32LayoutReader reader(*f.form);
    for (const auto& line : form::LayoutDifferences(reader))
      ADD_FAILURE() << dpi << " dpi: " << line;
    RECT client{};
    GetClientRect(f.form->Window(), &client);
    const form::Rect& frame = form::MainWindow().frame;
    EXPECT_EQ(client.right, MulDiv(frame.width, dpi, win32::kDesignedDpi)) << dpi << " dpi";
    EXPECT_EQ(client.bottom, MulDiv(frame.height, dpi, win32::kDesignedDpi)) << dpi << " dpi";
  }
}

// With the system's sans serif faces in place, the labels are exactly as wide as laid out.
TEST(Win32Window, LabelsFitTheirDescribedWidths) {
  Win32WindowFixture f;
  Win32LayoutReader reader(*f.form);
  for (const char* name : {"Label1", "Label2"}) {
    const form::Control& control = *form::FindControl(name);
    EXPECT_EQ(reader.Read(control).rect.width, control.rect.width) << name;
  }
}

std::string TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(
      static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return Utf8FromWide(text);
}

// Edit > Block map: enabled by the first Verify, a window of its own beside the main one that
// names the cell under the pointer, shows a clicked cell's hex diff and follows the next Verify.
TEST(Win32Window, BlockMapAfterVerify) {
  Win32WindowFixture f;
  EXPECT_FALSE(f.Enabled("BlockMap1"));
  std::vector<std::uint8_t> image(f.cartridge->rom().begin(), f.cartridge->rom().end());
  image[0x2800 + 0x13] ^= 0x01;  // one byte in block 5
  const auto path = f.folder / "image.vb";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<long>(image.size()));
  f.open_path = path.string();
  f.ChooseMenuItem("Verify1");
  ASSERT_TRUE(f.Enabled("BlockMap1"));
  EXPECT_EQ(f.form->BlockMap(), nullptr);
  f.ChooseMenuItem("BlockMap1");
  win32::Win32MapWindow* map = f.form->BlockMap();
  ASSERT_NE(map, nullptr);
  EXPECT_TRUE(IsWindowVisible(map->Window()));
  EXPECT_EQ(GetWindow(map->Window(), GW_OWNER), f.form->Window());
  EXPECT_EQ(TextOf(map->Window()), "Block map - ROM: image.vb");
  RECT client{};
  GetClientRect(map->Window(), &client);
  EXPECT_EQ(client.right, form::MapWindowGeometry().client.width);
  EXPECT_EQ(client.bottom, form::MapWindowGeometry().client.height);

  const map::BlockMap described(CommandReport{}, Memory::Rom);
  const auto at = [&](std::size_t cell) {
    const map::Box box = described.CellBox(cell);
    return MAKELPARAM(box.left + box.width / 2, box.top + box.height / 2);
  };
  const struct {
    LPARAM point;
    const char* hover;
  } hovers[] = {
      {at(5), "0x002800-0x002FFF: 1 byte differs"},
      {at(4095), "0x7FF800-0x7FFFFF: 0 bytes differ"},
      {MAKELPARAM(1, 1), form::kMapHint.data()},
  };
  for (const auto& h : hovers) {
    SendMessageW(map->Window(), WM_MOUSEMOVE, 0, h.point);
    EXPECT_EQ(TextOf(map->HoverLine()), h.hover);
  }
  SendMessageW(map->Window(), WM_LBUTTONDOWN, MK_LBUTTON, at(5));
  const std::string diff = TextOf(map->DiffPane());
  EXPECT_EQ(diff.substr(0, diff.find("\r\n")), "0x002800-0x002FFF: 1 byte differs");
  EXPECT_NE(diff.find("\r\n0x002810 - "), std::string::npos) << diff;
  EXPECT_NE(diff.find("^^"), std::string::npos) << diff;

  // The next Verify, of a file the cartridge holds: the open window follows it.
  f.cartridge->LoadRom(image);
  f.ChooseMenuItem("Verify1");
  EXPECT_EQ(f.form->BlockMap(), map);
  EXPECT_EQ(TextOf(map->DiffPane()), "");
  SendMessageW(map->Window(), WM_MOUSEMOVE, 0, at(5));
  EXPECT_EQ(TextOf(map->HoverLine()), "0x002800-0x002FFF: 0 bytes differ");
  // Closing it hides it; the item shows it again.
  SendMessageW(map->Window(), WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(map->Window()));
  f.ChooseMenuItem("BlockMap1");
  EXPECT_TRUE(IsWindowVisible(map->Window()));
}

TEST(Win32Window, TheWindowHasItsCaptionPlaceAndClientArea) {
  Win32WindowFixture f;
  const form::Window& window = form::MainWindow();
  wchar_t caption[64] = {};
  GetWindowTextW(f.form->Window(), caption, 64);
  EXPECT_EQ(Utf8FromWide(caption), window.caption);
  RECT client{};
  GetClientRect(f.form->Window(), &client);
  EXPECT_EQ(client.right, MulDiv(window.frame.width, f.form->Dpi(), win32::kDesignedDpi));
  EXPECT_EQ(client.bottom, MulDiv(window.frame.height, f.form->Dpi(), win32::kDesignedDpi));
  const LONG_PTR style = GetWindowLongPtrW(f.form->Window(), GWL_STYLE);
  EXPECT_FALSE(style & WS_THICKFRAME);
  EXPECT_FALSE(style & WS_MAXIMIZEBOX);
  EXPECT_TRUE(style & WS_MINIMIZEBOX);
  EXPECT_NE(SendMessageW(f.form->Window(), WM_GETICON, ICON_BIG, 0) ||
                GetClassLongPtrW(f.form->Window(), GCLP_HICON),
            0);
}

// Each button and Edit item runs its command; an Edit item does so whatever its button's state
// (Verify and Test link have none).
TEST(Win32Window, ButtonsAndEditItemsRunTheirCommands) {
  struct Case {
    const char* source;
    const char* button;
    const char* log_end;
  };
  const Case cases[] = {
      {"BitBtn1", "BitBtn1", "Orvane is present!\n"},
      {"Detect1", "BitBtn1", "Orvane is present!\n"},
      {"BitBtn2", "BitBtn2", "Read size 8192 is done.\n"},
      {"Read1", "BitBtn2", "Read size 8192 is done.\n"},
      {"BitBtn3", "BitBtn3", "Write size 2048 is done.\n"},
      {"Write1", "BitBtn3", "Write size 2048 is done.\n"},
      {"BitBtn4", "BitBtn4", "Erasing...\nErasing is done.\n"},
      {"Erase1", "BitBtn4", "Erasing...\nErasing is done.\n"},
      {"TestLink1", nullptr, "Verdict: the link and the cartridge read cleanly.\n"},
  };
  for (const Case& c : cases) {
    Win32WindowFixture f;
    ChooseImage(f, 2048);
    f.ChooseMenuItem("SRAM1");  // short writes and erases
    SendMessageW(f.Control("CheckBox1"), BM_SETCHECK, BST_UNCHECKED, 0);
    const bool from_menu = form::FindMenuItem(c.source) != nullptr;
    if (from_menu) {
      if (c.button)
        EnableWindow(f.Control(c.button), FALSE);
      f.ChooseMenuItem(c.source);
    } else {
      f.Click(c.source);
    }
    const std::string log = f.Log();
    // Without the time lines, which follow the local clock.
    std::string lines;
    std::size_t start = 0;
    for (std::size_t end = 0; end != std::string::npos; start = end + 1) {
      end = log.find('\n', start);
      const std::string line = log.substr(start, end - start);
      if (line.rfind("Time", 0) != 0)
        lines += line + (end == std::string::npos ? "" : "\n");
    }
    EXPECT_TRUE(EndsWith(lines, c.log_end)) << c.source << ":\n" << log;
    EXPECT_EQ(OffState(f, false), std::vector<std::string>{}) << c.source;
  }
}

// The path a "<memory> backup: PATH" line of the log gives, or empty.
std::string BackupIn(const std::string& log, const std::string& memory) {
  const std::string start = memory + " backup: ";
  const std::size_t at = log.find(start);
  if (at == std::string::npos)
    return {};
  const std::size_t from = at + start.size();
  return log.substr(from, log.find('\n', from) - from);
}

// File > Back up ROM before changes is a check mark of the menu that the erase reads.
TEST(Win32Window, TheBackupRomItemTogglesAndTheEraseFollowsIt) {
  for (const bool checked : {false, true}) {
    Win32WindowFixture f;
    const UINT item = f.form->MenuCommand("BackupRom1");
    ASSERT_NE(item, 0u);
    EXPECT_EQ(GetMenuState(f.form->MenuBar(), item, MF_BYCOMMAND) & MF_CHECKED, 0u);
    if (checked)
      f.ChooseMenuItem("BackupRom1");
    EXPECT_EQ((GetMenuState(f.form->MenuBar(), item, MF_BYCOMMAND) & MF_CHECKED) != 0, checked);
    f.Click("BitBtn4");
    EXPECT_NE(f.Log().find("Erasing is done."), std::string::npos) << f.Log();
    EXPECT_EQ(BackupIn(f.Log(), "ROM").empty(), !checked) << f.Log();
  }
}

// File > Restore backup... opens its dialog in the backups folder (under LOCALAPPDATA) and
// writes the chosen backup back.
TEST(Win32Window, RestoreOpensTheBackupsFolderAndWritesTheBackupBack) {
  Win32WindowFixture f;
  f.ChooseMenuItem("SRAM1");
  f.cartridge->WriteSram(0, std::vector<std::uint8_t>(SramSize, 0x5A));
  f.Click("BitBtn4");
  const std::string backup = BackupIn(f.Log(), "SRAM");
  ASSERT_FALSE(backup.empty()) << f.Log();
  f.open_path = backup;
  f.ChooseMenuItem("Restore1");
  ASSERT_EQ(f.backup_dialog_folders.size(), 1u);
  const std::string& folder = f.backup_dialog_folders[0];
  EXPECT_TRUE(EndsWith(folder, "\\Orvane\\backups")) << folder;
  EXPECT_EQ(backup.rfind(folder, 0), 0u) << backup;
  EXPECT_NE(f.Log().find("Verified 8192 bytes: the SRAM matches the file."), std::string::npos)
      << f.Log();
  const auto sram = f.cartridge->sram();
  EXPECT_TRUE(std::all_of(sram.begin(), sram.end(), [](std::uint8_t b) { return b == 0x5A; }));
}

TEST(Win32Window, ReadSavesTheMemoryTheFileItemsSelect) {
  Win32WindowFixture f;
  f.ChooseMenuItem("SRAM1");
  EXPECT_TRUE(f.Checked("RadioGroup1Sram"));
  f.Click("BitBtn2");
  f.ChooseMenuItem("ROM1");
  EXPECT_TRUE(f.Checked("RadioGroup1Rom"));
  f.Click("BitBtn2");
  EXPECT_EQ(f.proposed_names,
            (std::vector<std::string>{"ORVANE DEMO CART.ram", "ORVANE DEMO CART.vb"}));
  const auto saved = FileBytes(f.save_path);
  ASSERT_EQ(saved.size(), 8192u);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), f.cartridge->rom().begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  EXPECT_EQ(f.Progress(), 100);
}

// Edit > Read twice: a check mark that each choice turns on or off, and the vote's input. A
// loose byte then leaves the dump doubtful, said in the log.
TEST(Win32Window, ReadTwiceDrivesTheVote) {
  Win32WindowFixture f;
  const auto checked = [&f] {
    return (GetMenuState(f.form->MenuBar(), f.form->MenuCommand("ReadTwice1"), MF_BYCOMMAND) &
            MF_CHECKED) != 0;
  };
  const auto reads = [&f] { return f.transport->inner.model().blocks_read(); };
  EXPECT_FALSE(checked());
  f.Click("BitBtn2");
  EXPECT_EQ(reads(), 5u);  // the title, then four blocks

  f.ChooseMenuItem("ReadTwice1");
  EXPECT_TRUE(checked());
  f.transport->inner.model().loose_rom_bytes = {0x1234};
  f.Click("BitBtn2");
  EXPECT_EQ(reads(), 5u + 12u);  // twice each, and three more for the loose byte's block
  EXPECT_NE(f.Log().find("Read size 8192 is done.\nVoted: 0x001000-0x0017FF\n"
                         "Unstable: 0x001234-0x001234\n"
                         "Doubtful: 1 byte had no majority of 5 reads.\n"),
            std::string::npos)
      << f.Log();
  EXPECT_EQ(FileBytes(f.save_path).size(), 8192u);

  f.ChooseMenuItem("ReadTwice1");
  EXPECT_FALSE(checked());
  f.Click("BitBtn2");
  EXPECT_EQ(reads(), 5u + 12u + 5u);
}

TEST(Win32Window, QueueTransfersTurnsOverAtEachChoiceAndReadsTheSameBytes) {
  Win32WindowFixture f;
  EXPECT_FALSE(f.Checked("Queue1"));
  f.ChooseMenuItem("Queue1");
  EXPECT_TRUE(f.Checked("Queue1"));
  f.Click("BitBtn2");
  const auto saved = FileBytes(f.save_path);
  ASSERT_EQ(saved.size(), 8192u);
  EXPECT_TRUE(std::equal(saved.begin(), saved.end(), f.cartridge->rom().begin(),
                         [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }));
  f.ChooseMenuItem("Queue1");
  EXPECT_FALSE(f.Checked("Queue1"));
}

TEST(Win32Window, WriteWithAutoEraseLaysTheFileIntoTheRom) {
  Win32WindowFixture f;
  const auto image = ChooseImage(f, 4096);
  f.Click("BitBtn3");
  const auto rom = f.cartridge->rom();
  for (std::size_t copy : {std::size_t{0}, rom.size() - image.size()}) {
    EXPECT_TRUE(
        std::equal(image.begin(), image.end(), rom.begin() + static_cast<long>(copy),
                   [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; }))
        << copy;
  }
  EXPECT_NE(f.Log().find("Erasing is done."), std::string::npos) << f.Log();
  EXPECT_EQ(f.Progress(), 100);
}

// During a command the states hold as the busy rules say and the status panel counts the bytes;
// Cancel, from the button or from Edit, clicked while the first block moves (the title's comes
// before it), is handled at the next pump: that pass's block still moves, then the Read stops.
TEST(Win32Window, CancelDuringAReadStopsIt) {
  for (const char* cancel : {"BitBtn5", "Cancel1"}) {
    Win32WindowFixture f;
    std::vector<std::string> busy_off;
    std::string status;
    f.transport->on_block_read = [&](std::span<std::uint8_t>, int n) {
      if (n != 2)
        return;
      busy_off = OffState(f, true);
      status = f.Status();
      if (form::FindMenuItem(cancel)) {
        PostMessageW(f.form->Window(), WM_COMMAND, f.form->MenuCommand(cancel), 0);
      } else {
        PostMessageW(f.Control(cancel), BM_CLICK, 0, 0);
      }
    };
    SetWindowTextW(f.Control("ComboBox1"), L"65536");
    f.Click("BitBtn2");
    EXPECT_EQ(busy_off, std::vector<std::string>{}) << cancel;
    EXPECT_EQ(status, "0 bytes") << cancel;
    EXPECT_NE(f.Log().find("Read size 4096 is done."), std::string::npos) << cancel << f.Log();
    EXPECT_EQ(FileBytes(f.save_path).size(), 4096u) << cancel;
    EXPECT_EQ(f.Status(), "") << cancel;
    EXPECT_EQ(OffState(f, false), std::vector<std::string>{}) << cancel;
  }
}

// Closing while a command runs waits for its end; the window then goes.
TEST(Win32Window, CloseDuringAReadWaitsForItsEnd) {
  Win32WindowFixture f;
  f.transport->on_block_read = [&](std::span<std::uint8_t>, int n) {
    if (n == 1)
      PostMessageW(f.form->Window(), WM_CLOSE, 0, 0);
  };
  SetWindowTextW(f.Control("ComboBox1"), L"16384");
  f.Click("BitBtn2");
  EXPECT_EQ(FileBytes(f.save_path).size(), 16384u);
  EXPECT_TRUE(f.destroyed);
}

TEST(Win32Window, CancelAtStartChangesNothingAndFirstCommandSetsTheStates) {
  Win32WindowFixture f;
  EXPECT_TRUE(f.Enabled("BitBtn5"));
  EXPECT_FALSE(f.Enabled("Cancel1"));
  CancelRequested = false;
  f.Click("BitBtn5");
  EXPECT_TRUE(CancelRequested);
  EXPECT_EQ(f.Log(), "");
  f.Click("BitBtn1");
  EXPECT_FALSE(f.Enabled("BitBtn5"));
  EXPECT_EQ(OffState(f, false), std::vector<std::string>{});
}

TEST(Win32Window, AboutShowsItsBoxAndLeavesTheWindow) {
  Win32WindowFixture f;
  f.Click("BitBtn1");
  const std::string log = f.Log();
  f.ChooseMenuItem("About1");
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_EQ(f.messages[0].text, L"Orvane Software");
  EXPECT_EQ(f.messages[0].title, L"About");
  EXPECT_EQ(f.messages[0].type, static_cast<UINT>(MB_OK));
  EXPECT_EQ(f.Log(), log);
}

// A dump size that is not a number stops Read with the error box; the window goes back to idle.
TEST(Win32Window, ACommandsErrorIsShownInAnErrorBox) {
  Win32WindowFixture f;
  SetWindowTextW(f.Control("ComboBox1"), L"lots");
  f.Click("BitBtn2");
  ASSERT_EQ(f.messages.size(), 1u);
  EXPECT_TRUE(f.messages[0].type & MB_ICONERROR);
  EXPECT_EQ(OffState(f, false), std::vector<std::string>{});
}

// The bar takes each command's colour, posted as the set-bar-colour message.
TEST(Win32Window, TheBarTakesTheCommandsColour) {
  struct Case {
    const char* button;
    Colorref color;
  };
  for (const Case& c : {Case{"BitBtn2", ReadColor}, Case{"BitBtn4", EraseColor}}) {
    Win32WindowFixture f;
    f.ChooseMenuItem("SRAM1");
    f.Click(c.button);
    f.Pump();
    EXPECT_EQ(SendMessageW(f.Control("ProgressBar1"), PBM_GETBARCOLOR, 0, 0),
              static_cast<LRESULT>(c.color))
        << c.button;
  }
}

TEST(Win32Window, TheTitleShowsBesideItsLabelAtItsOwnWidth) {
  Win32WindowFixture f;
  f.Click("BitBtn1");
  HWND title = f.Control("Label3");
  wchar_t text[64] = {};
  GetWindowTextW(title, text, 64);
  EXPECT_EQ(Utf8FromWide(text), "ORVANE DEMO CART");
  RECT rect{};
  GetWindowRect(title, &rect);
  EXPECT_GT(rect.right - rect.left, 0);
}

}  // namespace
}  // namespace orvane::testing

int main(int argc, char** argv) {
  INITCOMMONCONTROLSEX classes{sizeof classes,
                               ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&classes);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
