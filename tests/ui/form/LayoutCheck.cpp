/*
 * Compares a window, as a LayoutReader reads it back, with the form description and turns each
 * disagreement into a line of text. LayoutDifferences goes through the controls, the tab order and
 * the menu in turn, handing each control's reading to ControlDifferences. A mismatch does not end
 * the comparison, so one run lists them all; only a control that was not found is cut short to a
 * single line.
 */
#include "tests/ui/form/LayoutCheck.h"

#include <sstream>

namespace orvane::form {

namespace {

std::string Show(const Rect& rect) {
  std::ostringstream text;
  text << rect.left << "," << rect.top << " " << rect.width << "x" << rect.height;
  return text.str();
}

// Width is the only measure with tolerance. For a described width of 50, Fixed accepts just 50,
// AtLeastCaption accepts 50 or 70 but not 49, and FitsCaption accepts any width.
bool WidthAgrees(const Control& control, int width) {
  switch (control.sizing) {
    case Sizing::Fixed:
      return width == control.rect.width;
    case Sizing::AtLeastCaption:
      return width >= control.rect.width;
    case Sizing::FitsCaption:
      return true;
  }
  return false;
}

class Differences {
 public:
  // Only a view of the name is kept, so the string behind it must outlive this object.
  explicit Differences(std::string_view name) : name_(name) {}

  // The caller decides whether the values agree, since the rule is not always equality; the values
  // serve only for the message. They may differ in type, so a text such as "not read" can stand
  // beside a colour number.
  template <typename Described, typename Read>
  void Check(bool agrees, std::string_view what, const Described& described, const Read& read) {
    if (agrees)
      return;
    std::ostringstream line;
    // Booleans print as 1 and 0, for example "CheckBox1: checked is 0, described 1".
    line << name_ << ": " << what << " is " << read << ", described " << described;
    lines_.push_back(line.str());
  }
  // Moves the lines out, so it is called once, after the last Check.
  std::vector<std::string> Take() { return std::move(lines_); }

 private:
  std::string_view name_;
  std::vector<std::string> lines_;
};

// Used for messages only; the comparisons are made on the lists themselves.
std::string Joined(const std::vector<std::string>& items) {
  std::string text;
  for (const auto& item : items)
    text += (text.empty() ? "" : "|") + item;
  return text;
}

}  // namespace

std::vector<std::string> ControlDifferences(const Control& control, const ControlReading& reading) {
  // Returns at once because the other fields of such a reading still hold their defaults and would
  // add misleading lines.
  if (!reading.found)
    return {std::string(control.name) + ": not found"};
  Differences d(control.name);
  const Rect& rect = control.rect;
  // Width is left out here because WidthAgrees judges it by the control's sizing.
  const bool same_place = reading.rect.left == rect.left && reading.rect.top == rect.top &&
                          reading.rect.height == rect.height;
  d.Check(same_place && WidthAgrees(control, reading.rect.width), "rectangle", Show(rect),
          Show(reading.rect));
  d.Check(reading.caption == control.caption, "caption", std::string(control.caption),
          reading.caption);
  d.Check(reading.enabled == EnabledAtStart(control.name), "enabled", EnabledAtStart(control.name),
          reading.enabled);
  std::vector<std::string> items(control.items.begin(), control.items.end());
  d.Check(reading.items == items, "items", Joined(items), Joined(reading.items));
  // The selection matters only for a control described with items; for the others the index is not
  // compared.
  if (!items.empty()) {
    d.Check(reading.selected_item == control.selected_item, "selected item", control.selected_item,
            reading.selected_item);
  }
  if (control.kind == Kind::CheckBox || control.kind == Kind::RadioItem)
    d.Check(reading.checked == control.checked, "checked", control.checked, reading.checked);
  // A picture and a bar show no text, and a toolkit may keep no font for them.
  if (control.kind != Kind::Picture && control.kind != Kind::ProgressBar) {
    d.Check(reading.font.height == control.font.height, "font height", control.font.height,
            reading.font.height);
    d.Check(reading.font.bold == control.font.bold, "bold", control.font.bold, reading.font.bold);
  }
  // A button's caption colour is its own; the other controls take the window's text colour.
  if (control.kind == Kind::Button && !reading.text_color)
    d.Check(false, "caption colour", control.text_color, std::string("not read"));
  // For a control that is not a button a missing colour is accepted, but one that was read must
  // match.
  if (reading.text_color) {
    d.Check(*reading.text_color == control.text_color, "caption colour", control.text_color,
            *reading.text_color);
  }
  if (control.kind == Kind::StatusBar) {
    d.Check(reading.panels == static_cast<int>(control.panel_widths.size()), "panels",
            static_cast<int>(control.panel_widths.size()), reading.panels);
  }
  return d.Take();
}

std::vector<std::string> LayoutDifferences(LayoutReader& reader) {
  std::vector<std::string> lines;
  for (const Control& control : Controls()) {
    auto found = ControlDifferences(control, reader.Read(control));
    lines.insert(lines.end(), found.begin(), found.end());
  }
  // The two iterators come from separate calls, so form::TabOrder must return a view of the same
  // table each time.
  const std::vector<std::string> tab_order(form::TabOrder().begin(), form::TabOrder().end());
  const auto read_order = reader.TabOrder();
  if (read_order != tab_order)
    lines.push_back("tab order is " + Joined(read_order) + ", described " + Joined(tab_order));

  const auto menu = reader.Menu();
  const auto described = form::Menu();
  if (menu.size() != described.size())
    lines.push_back("menu has " + std::to_string(menu.size()) + " entries, described " +
                    std::to_string(described.size()));
  // Entries are paired by position up to the shorter length. One missing in the middle therefore
  // shifts all later pairs, and they are reported besides the size.
  for (std::size_t i = 0; i < std::min(menu.size(), described.size()); ++i) {
    const MenuItem& item = described[i];
    const MenuReading& read = menu[i];
    Differences d(item.name);
    d.Check(read.name == item.name, "entry", std::string(item.name), read.name);
    d.Check(read.caption == item.caption, "caption", std::string(item.caption), read.caption);
    d.Check(read.heading == item.heading, "menu", std::string(item.heading), read.heading);
    d.Check(read.separator == item.separator, "separator", item.separator, read.separator);
    d.Check(read.checkable == item.checkable, "checkable", item.checkable, read.checkable);
    // Compared with a plain false: in the initial state no entry may carry a check mark, checkable
    // or not.
    d.Check(!read.checked, "checked", false, read.checked);
    // A separator cannot be chosen, whatever a toolkit reports for it.
    if (!item.separator) {
      d.Check(read.enabled == item.enabled_at_start, "enabled", item.enabled_at_start,
              read.enabled);
    }
    auto found = d.Take();
    lines.insert(lines.end(), found.begin(), found.end());
  }
  return lines;
}

}  // namespace orvane::form
