/*
 * Tests the layout comparison itself, without a window. DescribedReader builds every answer from
 * the description and lets an optional hook alter it before returning it. Without hooks the
 * comparison must find nothing; with one, the altered part must be reported. A change to a control
 * has to give exactly one line, while a change to the tab order or menu may give several.
 */
#include "tests/ui/form/LayoutCheck.h"

#include <gtest/gtest.h>

#include <functional>

namespace orvane::form {
namespace {

// A window that is exactly its description, but for the one change a case makes.
class DescribedReader final : public LayoutReader {
 public:
  ControlReading Read(const Control& control) override {
    // Built anew on each call, so a hook's change does not carry over to a later reading.
    // Designated initializers must follow the order in which ControlReading declares its fields.
    ControlReading reading{.found = true,
                           .rect = control.rect,
                           .caption = std::string(control.caption),
                           .enabled = EnabledAtStart(control.name),
                           .items = {control.items.begin(), control.items.end()},
                           .selected_item = control.selected_item,
                           .checked = control.checked,
                           .font = control.font,
                           .text_color = control.text_color,
                           .panels = static_cast<int>(control.panel_widths.size())};
    // An unset std::function tests as false; calling it without this check would throw.
    if (change_control)
      change_control(control, reading);
    return reading;
  }
  std::vector<std::string> TabOrder() override {
    // The form:: qualifier is needed: inside this class a plain TabOrder() would call this member
    // again without end. The same holds for Menu() below.
    std::vector<std::string> order(form::TabOrder().begin(), form::TabOrder().end());
    if (change_order)
      change_order(order);
    return order;
  }
  std::vector<MenuReading> Menu() override {
    std::vector<MenuReading> menu;
    // The values follow MenuReading's field order; checked is left out and so starts as false.
    for (const MenuItem& item : form::Menu())
      menu.push_back({std::string(item.name), std::string(item.caption), std::string(item.heading),
                      item.enabled_at_start, item.separator, item.checkable});
    if (change_menu)
      change_menu(menu);
    return menu;
  }

  std::function<void(const Control&, ControlReading&)> change_control;
  std::function<void(std::vector<std::string>&)> change_order;
  std::function<void(std::vector<MenuReading>&)> change_menu;
};

TEST(FormLayoutCheck, AWindowThatIsItsDescriptionHasNoDifference) {
  DescribedReader reader;
  EXPECT_EQ(LayoutDifferences(reader), std::vector<std::string>{});
}

// Each change to one control is found, and named after that control.
TEST(FormLayoutCheck, EachChangeToAControlIsFound) {
  struct Case {
    const char* control;
    std::function<void(ControlReading&)> change;
  };
  // Each change touches what a single Check compares, so it gives one line. Moving Memo1 by one
  // pixel, for instance, alters only its rectangle, and dropping a ComboBox1 item leaves the
  // selected index as it was.
  const Case cases[] = {
      {"BitBtn2", [](ControlReading& r) { r.found = false; }},
      {"Memo1", [](ControlReading& r) { r.rect.left += 1; }},
      {"Memo1", [](ControlReading& r) { r.rect.width -= 1; }},
      {"Label1", [](ControlReading& r) { r.rect.width -= 1; }},
      {"Label3", [](ControlReading& r) { r.rect.height += 1; }},
      {"CheckBox1", [](ControlReading& r) { r.caption = "Auto erase"; }},
      {"BitBtn5", [](ControlReading& r) { r.enabled = false; }},
      {"ComboBox1", [](ControlReading& r) { r.items.pop_back(); }},
      {"ComboBox1", [](ControlReading& r) { r.selected_item = 1; }},
      {"RadioGroup1Sram", [](ControlReading& r) { r.checked = true; }},
      {"BitBtn1", [](ControlReading& r) { r.font.height = -11; }},
      {"Label2", [](ControlReading& r) { r.font.bold = true; }},
      {"BitBtn3", [](ControlReading& r) { r.text_color = 0x00FF00; }},
      {"StatusBar1", [](ControlReading& r) { r.panels = 0; }},
  };
  for (const Case& c : cases) {
    DescribedReader reader;
    // The hook runs for every control and alters only the one the case names. Capturing c by
    // reference works because the reader is gone before the loop moves on.
    reader.change_control = [&c](const Control& control, ControlReading& reading) {
      if (control.name == c.control)
        c.change(reading);
    };
    const auto lines = LayoutDifferences(reader);
    ASSERT_EQ(lines.size(), 1u) << c.control;
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // line begins with the control's name.
    EXPECT_EQ(lines[0].rfind(c.control, 0), 0u) << lines[0];
  }
}

// A label may grow for a wider font, never shrink; one sized to its text may be any width.
TEST(FormLayoutCheck, LabelsMayGrowToTheirCaptions) {
  for (const char* name : {"Label1", "Label2", "Label3"}) {
    const Control& control = *FindControl(name);
    // No text colour is given, which ControlDifferences accepts for a control that is not a
    // button.
    ControlReading reading{.found = true,
                           .rect = control.rect,
                           .caption = std::string(control.caption),
                           .enabled = true,
                           .font = control.font};
    // Wider by 20 passes under both tolerant sizings; under Fixed it would be reported.
    reading.rect.width += 20;
    EXPECT_EQ(ControlDifferences(control, reading), std::vector<std::string>{}) << name;
  }
}

TEST(FormLayoutCheck, TabOrderAndMenuChangesAreFound) {
  struct Case {
    const char* what;
    std::function<void(DescribedReader&)> change;
  };
  const Case cases[] = {
      {"two controls swapped in the tab order",
       [](DescribedReader& r) {
         // Needs at least five names in the tab order.
         r.change_order = [](auto& order) { std::swap(order[3], order[4]); };
       }},
      {"a control missing from the tab order",
       [](DescribedReader& r) { r.change_order = [](auto& order) { order.pop_back(); }; }},
      {"a menu item missing",
       [](DescribedReader& r) {
         // Needs at least eleven menu entries. The size differs afterwards, and each later entry
         // is compared with its neighbour's description.
         r.change_menu = [](auto& menu) { menu.erase(menu.begin() + 10); };
       }},
      {"Cancel enabled at start",
       [](DescribedReader& r) {
         // Enables every entry, but only those described as disabled at start differ; a
         // separator's flag is not compared.
         r.change_menu = [](auto& menu) {
           for (auto& item : menu)
             item.enabled = true;
         };
       }},
      {"an item under the wrong menu",
       [](DescribedReader& r) { r.change_menu = [](auto& menu) { menu[1].heading = "Edit1"; }; }},
      {"a checkable item that cannot be checked",
       [](DescribedReader& r) {
         // Found only because the description has at least one checkable item; the others are
         // unchanged by this.
         r.change_menu = [](auto& menu) {
           for (auto& item : menu)
             item.checkable = false;
         };
       }},
      {"a checkable item checked at start",
       [](DescribedReader& r) {
         // Checks just the checkable items, so the entries that cannot be checked stay as
         // described.
         r.change_menu = [](auto& menu) {
           for (auto& item : menu)
             item.checked = item.checkable;
         };
       }},
      {"a caption changed",
       [](DescribedReader& r) {
         r.change_menu = [](auto& menu) { menu.back().caption = "Info"; };
       }},
  };
  for (const Case& c : cases) {
    DescribedReader reader;
    c.change(reader);
    // Asks only for some difference, because one change here can show up in several lines.
    EXPECT_FALSE(LayoutDifferences(reader).empty()) << c.what;
  }
}

}  // namespace
}  // namespace orvane::form
