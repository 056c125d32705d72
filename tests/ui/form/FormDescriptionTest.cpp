/*
 * Checks the tables of the form description against one another: controls, menu, tab order, routes
 * and state rules. No window is created. Names are the keys that join the tables, so the lookups
 * in the other tests rely on names being unique. Most checks compare two booleans for equality,
 * which catches both a missing entry and one too many.
 */
#include "ui/form/FormDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace orvane::form {
namespace {

std::vector<std::string_view> AllNames() {
  std::vector<std::string_view> names;
  for (const Control& control : Controls())
    names.push_back(control.name);
  for (const MenuItem& item : Menu())
    names.push_back(item.name);
  return names;
}

bool Exists(std::string_view name) {
  return FindControl(name) || FindMenuItem(name);
}

// The rectangle a control covers in the window's client coordinates.
Rect InClient(const Control& control) {
  // A grouped control's rectangle is relative to its group: an item at left 8 in a group at left
  // 100 starts at 108. Only one level is added, so a group must itself sit directly on the window.
  Rect rect = control.rect;
  if (!control.parent.empty()) {
    const Control* group = FindControl(control.parent);
    // An unknown parent adds nothing here instead of being dereferenced;
    // EveryControlLiesInsideItsParent is the test that reports it.
    rect.left += group ? group->rect.left : 0;
    rect.top += group ? group->rect.top : 0;
  }
  return rect;
}

// The comparisons are strict, so rectangles that merely touch do not overlap: one at left 0 with
// width 10 and one at left 10 are apart, since 10 < 10 is false.
bool Overlap(const Rect& a, const Rect& b) {
  return a.left < b.left + b.width && b.left < a.left + a.width && a.top < b.top + b.height &&
         b.top < a.top + a.height;
}

// Shared edges count as inside, so a control may reach exactly to its parent's border.
bool Inside(const Rect& inner, const Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top &&
         inner.left + inner.width <= outer.left + outer.width &&
         inner.top + inner.height <= outer.top + outer.height;
}

TEST(FormDescription, NamesAreUniqueAcrossControlsAndMenu) {
  const auto names = AllNames();
  const std::set<std::string_view> unique(names.begin(), names.end());
  EXPECT_EQ(unique.size(), names.size());
}

TEST(FormDescription, EveryControlLiesInsideItsParent) {
  const Window& window = MainWindow();
  // The frame's width and height are taken as the size of the client area, with its origin at 0,0.
  const Rect client{0, 0, window.frame.width, window.frame.height};
  for (const Control& control : Controls()) {
    const Control* parent = control.parent.empty() ? nullptr : FindControl(control.parent);
    if (!control.parent.empty()) {
      // An ASSERT, not an EXPECT, because the next line dereferences the parent.
      ASSERT_NE(parent, nullptr) << control.name;
      EXPECT_EQ(parent->kind, Kind::RadioGroup) << control.name;
    }
    EXPECT_TRUE(Inside(InClient(control), parent ? parent->rect : client)) << control.name;
  }
}

// Two controls side by side never cover each other; an item covers only its own group.
TEST(FormDescription, NoTwoControlsOverlap) {
  const auto controls = Controls();
  for (std::size_t i = 0; i < controls.size(); ++i) {
    // Starting at i + 1 visits each pair once and never compares a control with itself.
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      const Control& a = controls[i];
      const Control& b = controls[j];
      // Skips only a group paired with its own item; two items of the same group are still
      // compared.
      if (a.name == b.parent || b.name == a.parent)
        continue;
      EXPECT_FALSE(Overlap(InClient(a), InClient(b))) << a.name << " and " << b.name;
    }
  }
}

TEST(FormDescription, TabOrderNamesEachFocusableControlOnce) {
  const auto order = TabOrder();
  std::set<std::string_view> seen;
  for (std::string_view name : order) {
    const Control* control = FindControl(name);
    ASSERT_NE(control, nullptr) << name;
    EXPECT_TRUE(seen.insert(name).second) << name << " twice";
  }
  for (const Control& control : Controls()) {
    // Fails both for a focusable control left out of the tab order and for an unfocusable one
    // listed in it.
    EXPECT_EQ(seen.count(control.name) == 1, TakesFocus(control.kind)) << control.name;
  }
}

TEST(FormDescription, ItemsAndSelectionsAgree) {
  for (const Control& control : Controls()) {
    if (control.kind == Kind::ComboBox) {
      // Both bounds are asserted first, because the selected index is used to subscript the items
      // below.
      ASSERT_GE(control.selected_item, 0) << control.name;
      ASSERT_LT(static_cast<std::size_t>(control.selected_item), control.items.size());
      EXPECT_EQ(control.caption, control.items[static_cast<std::size_t>(control.selected_item)]);
    } else {
      EXPECT_TRUE(control.items.empty()) << control.name;
    }
    // Holds in both directions: a status bar needs panel widths, and no other kind may have them.
    EXPECT_EQ(control.kind == Kind::StatusBar, !control.panel_widths.empty()) << control.name;
  }
}

// A radio group starts with exactly one item chosen, and its item indexes are the memories'.
TEST(FormDescription, RadioGroupHasOneCheckedItemInMemoryOrder) {
  for (const Control& group : Controls()) {
    if (group.kind != Kind::RadioGroup)
      continue;
    // Filled in table order, so a position in this vector is the item index that kRomItem and
    // kSramItem refer to.
    std::vector<const Control*> items;
    for (const Control& control : Controls()) {
      if (control.parent == group.name)
        items.push_back(&control);
    }
    ASSERT_GT(items.size(), static_cast<std::size_t>(kSramItem)) << group.name;
    EXPECT_EQ(std::count_if(items.begin(), items.end(), [](auto* item) { return item->checked; }),
              1);
    EXPECT_EQ(items[kRomItem]->caption, "ROM");
    EXPECT_EQ(items[kSramItem]->caption, "SRAM");
  }
}

TEST(FormDescription, MenuItemsSitUnderHeadingsOnTheBar) {
  for (const MenuItem& item : Menu()) {
    EXPECT_EQ(item.separator, item.caption.empty()) << item.name;
    if (item.heading.empty())
      continue;
    const MenuItem* heading = FindMenuItem(item.heading);
    ASSERT_NE(heading, nullptr) << item.name;
    // A heading may not have a heading of its own, which limits the menu to two levels.
    EXPECT_TRUE(heading->heading.empty()) << item.name << " under a submenu";
  }
}

// Every button and menu item that is not a separator leads somewhere, each route from something
// there is, and a heading on the bar without items is an item of its own.
TEST(FormDescription, EverySourceHasOneRouteToSomethingThatExists) {
  std::set<std::string_view> sources;
  for (const Route& route : Routes()) {
    EXPECT_TRUE(sources.insert(route.source).second) << route.source << " routed twice";
    EXPECT_TRUE(Exists(route.source)) << route.source;
    if (route.action == Action::ClickButton) {
      const Control* button = FindControl(route.button);
      ASSERT_NE(button, nullptr) << route.source;
      EXPECT_EQ(button->kind, Kind::Button) << route.source;
      const Route* clicked = FindRoute(route.button);
      ASSERT_NE(clicked, nullptr) << route.button;
      // A clicked button must lead straight to a real action, so following a ClickButton route
      // takes one hop and cannot loop.
      EXPECT_NE(clicked->action, Action::ClickButton) << route.button;
    } else {
      EXPECT_TRUE(route.button.empty()) << route.source;
    }
    const MenuItem* item = FindMenuItem(route.source);
    // For a button the lookup gives null, so has_items is false and the button may not be routed
    // to OpenMenu.
    const bool has_items = item && std::any_of(Menu().begin(), Menu().end(), [&](auto& other) {
                             return other.heading == item->name;
                           });
    EXPECT_EQ(route.action == Action::OpenMenu, has_items) << route.source;
  }
  for (const Control& control : Controls()) {
    EXPECT_EQ(control.kind == Kind::Button, sources.count(control.name) == 1) << control.name;
  }
  for (const MenuItem& item : Menu()) {
    EXPECT_EQ(!item.separator, sources.count(item.name) == 1) << item.name;
  }
}

// A menu item that clicks a button is enabled exactly when the button is, in both states.
TEST(FormDescription, RoutedItemsFollowTheirButtonsStates) {
  for (const Route& route : Routes()) {
    if (route.action != Action::ClickButton)
      continue;
    for (bool busy : {false, true}) {
      // An item and its button must also agree on having a rule at all, since an empty optional
      // equals neither true nor false.
      EXPECT_EQ(EnabledInState(route.source, busy), EnabledInState(route.button, busy))
          << route.source << (busy ? " busy" : " idle");
    }
  }
}

// The states switch only what exists, each once, and only what could start a command, stop one
// or change the memory it works on: Exit, About and the log stay usable while a command runs.
TEST(FormDescription, StatesSwitchCommandStartersAndCancelOnly) {
  std::set<std::string_view> switched;
  for (const StateRule& rule : StateRules()) {
    EXPECT_TRUE(Exists(rule.name)) << rule.name;
    EXPECT_TRUE(switched.insert(rule.name).second) << rule.name << " twice";
  }
  for (const Route& route : Routes()) {
    const bool starts_or_stops =
        CommandOf(route.action) != nullptr || route.action == Action::Cancel ||
        route.action == Action::ClickButton || route.action == Action::SelectRom ||
        route.action == Action::SelectSram || route.action == Action::Toggle;
    // Checked in both directions: a source that starts or stops something needs a state rule, and
    // a source such as About must have none.
    EXPECT_EQ(starts_or_stops, switched.count(route.source) == 1) << route.source;
    // While busy, only Cancel and what clicks its button may be enabled. A source without a rule
    // has no value and counts as false here, which is why About passes although no state switches
    // it off.
    EXPECT_EQ(route.action == Action::Cancel || (route.action == Action::ClickButton &&
                                                 FindRoute(route.button)->action == Action::Cancel),
              EnabledInState(route.source, true).value_or(false))
        << route.source;
  }
}

TEST(FormDescription, EveryCommandActionRunsItsCommand) {
  struct Case {
    Action action;
    Command command;
  };
  // The null entries are actions that run no command function: Cancel, About and ClickButton.
  const Case cases[] = {{Action::Detect, RunDetect}, {Action::Read, RunDump},
                        {Action::Write, RunProgram}, {Action::Erase, RunErase},
                        {Action::Verify, RunVerify}, {Action::Cancel, nullptr},
                        {Action::About, nullptr},    {Action::ClickButton, nullptr}};
  for (const Case& c : cases)
    EXPECT_EQ(CommandOf(c.action), c.command) << static_cast<int>(c.action);
}

TEST(FormDescription, ClampedPercentKeepsTheBarsRange) {
  struct Case {
    int in;
    int out;
  };
  // Covers both ends of the range, a value just past the top, and one far beyond it.
  const Case cases[] = {{-5, 0}, {0, 0}, {37, 37}, {100, 100}, {101, 100}, {100000, 100}};
  for (const Case& c : cases)
    EXPECT_EQ(ClampedPercent(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace orvane::form
