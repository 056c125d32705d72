#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ui/form/FormDescription.h"

namespace orvane::form {

// One control as a toolkit shows it, read back from the real control.
struct ControlReading {
  bool found = false;
  Rect rect = {};  // client coordinates at 96 dpi (a radio item's are its group's)
  std::string caption = {};
  bool enabled = false;
  std::vector<std::string> items = {};
  int selected_item = -1;
  bool checked = false;
  Font font = {};
  std::optional<Colorref> text_color = {};  // read where the toolkit colours the caption
  int panels = 0;                           // a status bar's
};

struct MenuReading {
  std::string name;
  std::string caption = {};
  std::string heading;
  bool enabled = false;
  bool separator = false;
  bool checkable = false;
  bool checked = false;
};

// How a toolkit's window reads back; each front end's test provides one.
class LayoutReader {
 public:
  virtual ~LayoutReader() = default;
  virtual ControlReading Read(const Control& control) = 0;
  // The focusable controls' names in the order the Tab key visits them.
  virtual std::vector<std::string> TabOrder() = 0;
  // The menu depth first: each heading on the bar, then its items.
  virtual std::vector<MenuReading> Menu() = 0;
};

// Where the window, as `reader` reads it in its initial state, differs from the description:
// one line per difference, none when they agree.
std::vector<std::string> LayoutDifferences(LayoutReader& reader);

// Where one reading differs from its control's description.
std::vector<std::string> ControlDifferences(const Control& control, const ControlReading& reading);

}  // namespace orvane::form
