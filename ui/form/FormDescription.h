#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "commands/Commands.h"

// What the main window is, apart from any toolkit: its controls, menu, initial state, the busy
// and idle rules and where each button and menu item leads. Each toolkit's front end creates its
// real controls from these tables and forwards their events; none keeps a copy.
namespace orvane::form {

// Positions and sizes in pixels at 96 dots per inch, in client coordinates (a radio item's are
// its group's).
struct Rect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Every caption is in one face; heights are the toolkit-neutral negative character heights.
inline constexpr std::string_view kFontFace = "MS Sans Serif";
struct Font {
  int height = -11;
  bool bold = false;
};
inline constexpr Font kWindowFont{-11, false};
inline constexpr Font kButtonFont{-13, true};

enum class Kind {
  Label,
  Picture,
  ProgressBar,
  Memo,
  ComboBox,
  StatusBar,
  Button,
  RadioGroup,
  RadioItem,
  CheckBox,
};

// How a control's width follows its caption.
enum class Sizing {
  Fixed,           // the width given
  AtLeastCaption,  // the width given, or the caption's where a wider font needs more
  FitsCaption,     // the caption's own width, whatever it holds
};

inline constexpr Colorref kBlack = 0x000000;

struct Control {
  std::string_view name;
  Kind kind;
  Rect rect;
  std::string_view caption = {};
  Font font = kWindowFont;
  Colorref text_color = kBlack;
  std::span<const std::string_view> items = {};
  int selected_item = -1;        // ComboBox: the item shown at start
  bool checked = false;          // CheckBox, RadioItem: at start
  std::string_view parent = {};  // RadioItem: its group
  Sizing sizing = Sizing::Fixed;
  std::span<const int> panel_widths = {};  // StatusBar
};

struct Window {
  std::string_view caption;
  Rect frame;  // the designed position and the client area's size
  Font font;
};

struct MenuItem {
  std::string_view name;
  std::string_view caption;  // empty for a separator
  std::string_view heading;  // the menu it sits in; empty for a heading on the bar itself
  bool enabled_at_start = true;
  bool separator = false;
  bool checkable = false;  // shows a check mark that each choice turns on or off; off at start
};

// What a button or a menu item does.
enum class Action {
  Detect,
  Read,
  Write,
  Erase,
  Verify,
  LinkTest,
  Cancel,
  ClickButton,  // a menu item that clicks its button, whatever the button's state
  SelectRom,
  SelectSram,
  Exit,
  About,
  OpenMenu,     // a heading: opens its menu
  BlockMap,     // opens the block map window, or brings it to the front
  ToggleCheck,  // a checkable item: turns its check mark on or off
  Restore,      // asks for a backup and writes it back
};

struct Route {
  std::string_view source;  // a button or a menu item
  Action action;
  std::string_view button = {};  // ClickButton: the button clicked
};

// One control switched by the busy and idle states; the table's order is the order in which
// a state is applied.
struct StateRule {
  std::string_view name;
  bool enabled_when_busy;
};

struct AboutBox {
  std::string_view title;
  std::string_view text;
};

const Window& MainWindow();
std::span<const Control> Controls();
std::span<const std::string_view> TabOrder();
std::span<const MenuItem> Menu();
std::span<const Route> Routes();
std::span<const StateRule> StateRules();
const AboutBox& About();

const Control* FindControl(std::string_view name);
const MenuItem* FindMenuItem(std::string_view name);
const Route* FindRoute(std::string_view source);

// Whether a control or menu item is enabled as the window starts.
bool EnabledAtStart(std::string_view name);
// Whether `name` is enabled in the busy or idle state, or nothing when the states leave it be.
std::optional<bool> EnabledInState(std::string_view name, bool busy);

// The command a command action runs, or nothing for the other actions.
using Command = CommandResult (*)(CommandContext&);
Command CommandOf(Action action);

// Whether a control of this kind takes the keyboard focus, and so has a place in the tab order
// (a radio group takes it through its items).
bool TakesFocus(Kind kind);

// The block reads a dump or a verify keeps submitted ahead while Edit > Queue transfers is
// checked; one at a time while it is not.
inline constexpr std::string_view kQueueItem = "Queue1";
inline constexpr int kQueueDepthWhenChecked = 4;

// The memory a radio item index stands for.
inline constexpr int kRomItem = 0;
inline constexpr int kSramItem = 1;

// A progress bar's range is 0 to 100: a position outside it shows as its nearer end.
int ClampedPercent(int percent);

}  // namespace orvane::form
