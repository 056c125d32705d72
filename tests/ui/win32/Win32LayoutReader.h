#pragma once

#include <windows.h>

#include "tests/ui/form/LayoutCheck.h"
#include "ui/win32/Win32Form.h"

namespace orvane::testing {

// The Win32 window read back from its real controls, in the description's 96-dpi pixels.
class Win32LayoutReader final : public form::LayoutReader {
 public:
  explicit Win32LayoutReader(const win32::Win32Form& form) : form_(form) {}

  form::ControlReading Read(const form::Control& control) override;
  std::vector<std::string> TabOrder() override;
  std::vector<form::MenuReading> Menu() override;

  // The colour an owner-drawn button paints its caption in, from a painting into memory: the
  // one colour inside its frame that is not the button face.
  std::optional<Colorref> CaptionColor(HWND button) const;

 private:
  int Unscale(int pixels) const;
  std::string NameOfCommand(UINT id) const;

  const win32::Win32Form& form_;
};

}  // namespace orvane::testing
