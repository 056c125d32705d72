#pragma once

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace orvane {

// The window's two file choosers, replaceable so that tests never wait on a modal dialog.
// Each returns the chosen path (in the file system's encoding), or nothing when cancelled.
struct FileDialogs {
  std::function<std::optional<std::string>(QWidget* parent, const std::string& proposed_name)> save;
  std::function<std::optional<std::string>(QWidget* parent)> open;
  // The open dialog starting in `folder` (UTF-8): the restore's, in the backups folder.
  std::function<std::optional<std::string>(QWidget* parent, const std::string& folder)> open_in;
};

// SaveDialog1 and OpenDialog1: the toolkit's file dialogs with no filter and no default
// extension. The save dialog asks before it replaces an existing file.
FileDialogs StandardFileDialogs();

}  // namespace orvane
