#include "ui/form/FormDescription.h"

#include <algorithm>
#include <array>

namespace orvane::form {

namespace {

using namespace std::string_view_literals;

constexpr std::array kDumpSizes{"8192"sv,    "16384"sv,   "32768"sv,  "65536"sv,
                                "131072"sv,  "262144"sv,  "524288"sv, "1048576"sv,
                                "2097152"sv, "4194304"sv, "8388608"sv};
constexpr std::array kStatusPanels{50};

constexpr Colorref kGreen = 0x008000;
constexpr Colorref kRed = 0x0000FF;
constexpr Colorref kWhite = 0xFFFFFF;
constexpr Colorref kPurple = 0x800080;

constexpr Window kWindow{"Orvane", {387, 312, 529, 333}, kWindowFont};

const std::array kControls{
    Control{.name = "Label1",
            .kind = Kind::Label,
            .rect = {24, 16, 57, 13},
            .caption = "ROM name:",
            .sizing = Sizing::AtLeastCaption},
    Control{.name = "Label2",
            .kind = Kind::Label,
            .rect = {24, 40, 52, 13},
            .caption = "Dump size:",
            .sizing = Sizing::AtLeastCaption},
    Control{.name = "Label3",
            .kind = Kind::Label,
            .rect = {96, 16, 0, 13},
            .sizing = Sizing::FitsCaption},
    Control{.name = "Image1", .kind = Kind::Picture, .rect = {432, 2, 75, 77}},
    Control{.name = "ProgressBar1", .kind = Kind::ProgressBar, .rect = {8, 288, 513, 24}},
    Control{.name = "Memo1", .kind = Kind::Memo, .rect = {8, 136, 513, 145}},
    Control{.name = "ComboBox1",
            .kind = Kind::ComboBox,
            .rect = {88, 36, 145, 21},
            .caption = "8192",
            .items = kDumpSizes,
            .selected_item = 0},
    Control{.name = "StatusBar1",
            .kind = Kind::StatusBar,
            .rect = {0, 314, 529, 19},
            .panel_widths = kStatusPanels},
    Control{.name = "BitBtn1",
            .kind = Kind::Button,
            .rect = {8, 88, 97, 33},
            .caption = "Detect",
            .font = kButtonFont},
    Control{.name = "BitBtn2",
            .kind = Kind::Button,
            .rect = {112, 88, 97, 33},
            .caption = "Read",
            .font = kButtonFont,
            .text_color = kGreen},
    Control{.name = "BitBtn3",
            .kind = Kind::Button,
            .rect = {216, 88, 97, 33},
            .caption = "Write",
            .font = kButtonFont,
            .text_color = kRed},
    Control{.name = "BitBtn4",
            .kind = Kind::Button,
            .rect = {320, 88, 97, 33},
            .caption = "Erase",
            .font = kButtonFont,
            .text_color = kWhite},
    Control{.name = "BitBtn5",
            .kind = Kind::Button,
            .rect = {424, 88, 97, 33},
            .caption = "Cancel",
            .font = kButtonFont,
            .text_color = kPurple},
    Control{.name = "RadioGroup1",
            .kind = Kind::RadioGroup,
            .rect = {304, 8, 97, 65},
            .caption = "Operation type:"},
    Control{.name = "RadioGroup1Rom",
            .kind = Kind::RadioItem,
            .rect = {8, 18, 81, 17},
            .caption = "ROM",
            .checked = true,
            .parent = "RadioGroup1"},
    Control{.name = "RadioGroup1Sram",
            .kind = Kind::RadioItem,
            .rect = {8, 40, 81, 17},
            .caption = "SRAM",
            .parent = "RadioGroup1"},
    Control{.name = "CheckBox1",
            .kind = Kind::CheckBox,
            .rect = {24, 64, 97, 17},
            .caption = "Auto Erase",
            .checked = true},
};

// The radio group takes the focus through its items.
constexpr std::array kTabOrder{"ProgressBar1"sv,   "Memo1"sv,           "ComboBox1"sv, "BitBtn1"sv,
                               "BitBtn2"sv,        "BitBtn3"sv,         "BitBtn4"sv,   "BitBtn5"sv,
                               "RadioGroup1Rom"sv, "RadioGroup1Sram"sv, "CheckBox1"sv};

constexpr std::array kMenu{
    MenuItem{"File1", "File", {}},
    MenuItem{"ROM1", "ROM", "File1"},
    MenuItem{"SRAM1", "SRAM", "File1"},
    MenuItem{"N1", {}, "File1", true, true},
    MenuItem{"BackupRom1", "Back up ROM before changes", "File1", true, false, true},
    MenuItem{"Restore1", "Restore backup...", "File1"},
    MenuItem{"N2", {}, "File1", true, true},
    MenuItem{"Exit1", "Exit", "File1"},
    MenuItem{"Edit1", "Edit", {}},
    MenuItem{"Detect1", "Detect", "Edit1"},
    MenuItem{"Read1", "Read", "Edit1"},
    MenuItem{"Write1", "Write", "Edit1"},
    MenuItem{"Erase1", "Erase", "Edit1"},
    MenuItem{"Verify1", "Verify", "Edit1"},
    MenuItem{"TestLink1", "Test link", "Edit1"},
    MenuItem{"Cancel1", "Cancel", "Edit1", false},
    // Enabled once a command has left block records (a Verify, a voted Read).
    MenuItem{"BlockMap1", "Block map", "Edit1", false},
    MenuItem{"N3", {}, "Edit1", true, true},
    MenuItem{"ReadTwice1", "Read twice", "Edit1", true, false, true},
    MenuItem{"Queue1", "Queue transfers", "Edit1", true, false, true},
    MenuItem{"About1", "About", {}},
};

constexpr std::array kRoutes{
    Route{"BitBtn1", Action::Detect},
    Route{"BitBtn2", Action::Read},
    Route{"BitBtn3", Action::Write},
    Route{"BitBtn4", Action::Erase},
    Route{"BitBtn5", Action::Cancel},
    Route{"File1", Action::OpenMenu},
    Route{"ROM1", Action::SelectRom},
    Route{"SRAM1", Action::SelectSram},
    Route{"BackupRom1", Action::ToggleCheck},
    Route{"Restore1", Action::Restore},
    Route{"Exit1", Action::Exit},
    Route{"Edit1", Action::OpenMenu},
    Route{"Detect1", Action::ClickButton, "BitBtn1"},
    Route{"Read1", Action::ClickButton, "BitBtn2"},
    Route{"Write1", Action::ClickButton, "BitBtn3"},
    Route{"Erase1", Action::ClickButton, "BitBtn4"},
    // Verify has no button: the item runs the command itself.
    Route{"Verify1", Action::Verify},
    Route{"TestLink1", Action::LinkTest},
    Route{"Cancel1", Action::ClickButton, "BitBtn5"},
    Route{"BlockMap1", Action::BlockMap},
    // Read and Verify read its state as they start; a change while one runs counts at the next.
    Route{"ReadTwice1", Action::ToggleCheck},
    Route{"Queue1", Action::ToggleCheck},
    Route{"About1", Action::About},
};

// Buttons first, then the combo box and the radio group, then the menu items; Edit > Verify,
// File > Restore backup... and Edit > Test link come last, so that the others keep their order.
// The Back up ROM item is left enabled, as Auto Erase is: a command reads it once, as it starts.
constexpr std::array kStateRules{
    StateRule{"BitBtn1", false},     StateRule{"BitBtn2", false},   StateRule{"BitBtn3", false},
    StateRule{"BitBtn4", false},     StateRule{"BitBtn5", true},    StateRule{"ComboBox1", false},
    StateRule{"RadioGroup1", false}, StateRule{"Detect1", false},   StateRule{"Read1", false},
    StateRule{"Write1", false},      StateRule{"Erase1", false},    StateRule{"Cancel1", true},
    StateRule{"ROM1", false},        StateRule{"SRAM1", false},     StateRule{"Verify1", false},
    StateRule{"Restore1", false},    StateRule{"TestLink1", false},
};

constexpr AboutBox kAbout{"About", "Orvane Software"};

template <typename Table>
auto* FindNamed(const Table& table, std::string_view name) {
  auto found = std::find_if(table.begin(), table.end(),
                            [name](const auto& entry) { return entry.name == name; });
  return found == table.end() ? nullptr : &*found;
}

}  // namespace

const Window& MainWindow() {
  return kWindow;
}
std::span<const Control> Controls() {
  return kControls;
}
std::span<const std::string_view> TabOrder() {
  return kTabOrder;
}
std::span<const MenuItem> Menu() {
  return kMenu;
}
std::span<const Route> Routes() {
  return kRoutes;
}
std::span<const StateRule> StateRules() {
  return kStateRules;
}
const AboutBox& About() {
  return kAbout;
}

const Control* FindControl(std::string_view name) {
  return FindNamed(kControls, name);
}
const MenuItem* FindMenuItem(std::string_view name) {
  return FindNamed(kMenu, name);
}
const Route* FindRoute(std::string_view source) {
  auto found = std::find_if(kRoutes.begin(), kRoutes.end(),
                            [source](const Route& route) { return route.source == source; });
  return found == kRoutes.end() ? nullptr : &*found;
}

bool EnabledAtStart(std::string_view name) {
  const MenuItem* item = FindMenuItem(name);
  return item ? item->enabled_at_start : true;
}

std::optional<bool> EnabledInState(std::string_view name, bool busy) {
  const StateRule* rule = FindNamed(kStateRules, name);
  if (!rule)
    return std::nullopt;
  return busy ? rule->enabled_when_busy : !rule->enabled_when_busy;
}

Command CommandOf(Action action) {
  switch (action) {
    case Action::Detect:
      return RunDetect;
    case Action::Read:
      return RunDump;
    case Action::Write:
      return RunProgram;
    case Action::Erase:
      return RunErase;
    case Action::Verify:
      return RunVerify;
    case Action::Restore:
      return RunRestore;
    case Action::LinkTest:
      return RunLinkTest;
    default:
      return nullptr;
  }
}

bool TakesFocus(Kind kind) {
  return kind != Kind::Label && kind != Kind::Picture && kind != Kind::StatusBar &&
         kind != Kind::RadioGroup;
}

int ClampedPercent(int percent) {
  return std::clamp(percent, 0, 100);
}

}  // namespace orvane::form
