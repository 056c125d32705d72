#pragma once

#include <QMainWindow>
#include <memory>
#include <optional>

#include "commands/Commands.h"
#include "ui/FileDialogs.h"

namespace Ui {
class TForm1;
}

namespace orvane {

class BlockMapWindow;
class FormConsole;

// The main window. Its controls and menu come from Unit1.ui; it adds one handler per control
// event, and runs each command to its end inside the handler of the click that started it.
class TForm1 final : public QMainWindow {
  Q_OBJECT

 public:
  TForm1(ProgrammerLink& link, Clock& clock, FileDialogs dialogs = StandardFileDialogs(),
         QWidget* parent = nullptr);
  ~TForm1() override;

 public slots:
  void BitBtn1Click();
  void BitBtn2Click();
  void BitBtn3Click();
  void BitBtn4Click();
  void BitBtn5Click();
  void Detect1Click();
  void Read1Click();
  void Write1Click();
  void Erase1Click();
  void Cancel1Click();
  void ROM1Click();
  void SRAM1Click();
  void Exit1Click();
  void About1Click();
  // Edit > Verify, beside the items above: compares the cartridge with a chosen file.
  void Verify1Click();
  // Edit > Test link: the loopback and read test, its report in the log.
  void TestLink1Click();
  // Edit > Block map: the map of the last Verify, in a window of its own beside this one.
  void BlockMap1Click();

  // File > Restore backup...: a file dialog in the backups folder, then the restore.
  void Restore1Click();

 public:
  // The block map's window once Edit > Block map has opened it, or null.
  BlockMapWindow* block_map() const { return block_map_; }

 protected:
  // Closing while a command runs waits for the command's end.
  void closeEvent(QCloseEvent* event) override;

 private:
  void RunCommand(CommandResult (*command)(CommandContext&));

  std::unique_ptr<Ui::TForm1> ui;
  std::unique_ptr<FormConsole> console_;
  CommandContext context_;
  bool running_ = false;
  bool close_requested_ = false;
  // The last report with block records and its memory, for the map window.
  std::optional<CommandReport> mapped_;
  Memory mapped_memory_ = Memory::Rom;
  BlockMapWindow* block_map_ = nullptr;  // a child window: Qt deletes it with this one
};

}  // namespace orvane
