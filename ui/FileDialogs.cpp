#include "ui/FileDialogs.h"

#include <QFile>
#include <QFileDialog>

namespace orvane {

namespace {

std::optional<std::string> RunDialog(QFileDialog& dialog) {
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return QFile::encodeName(dialog.selectedFiles().constFirst()).toStdString();
}

}  // namespace

FileDialogs StandardFileDialogs() {
  FileDialogs dialogs;
  dialogs.save = [](QWidget* parent, const std::string& proposed_name) {
    QFileDialog dialog(parent);
    dialog.setObjectName("SaveDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The default options keep the question before an existing file is replaced.
    dialog.selectFile(QString::fromStdString(proposed_name));
    return RunDialog(dialog);
  };
  dialogs.open = [](QWidget* parent) {
    QFileDialog dialog(parent);
    dialog.setObjectName("OpenDialog1");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return RunDialog(dialog);
  };
  dialogs.open_in = [](QWidget* parent, const std::string& folder) {
    QFileDialog dialog(parent);
    dialog.setObjectName("OpenDialog2");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDirectory(QString::fromStdString(folder));
    return RunDialog(dialog);
  };
  return dialogs;
}

}  // namespace orvane
