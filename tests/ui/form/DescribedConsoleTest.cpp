/*
 * Drives DescribedConsole against an in-memory FormControls, so no window is needed. A test fills
 * the fake's maps and optionals with the answers it should give, calls the console, then reads
 * back what the fake recorded. Switched states, bar positions and bar colours go into one shared
 * list, so their order relative to each other is kept as well.
 */
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "ui/form/FormControls.h"
#include "ui/form/FormDescription.h"

namespace orvane::form {
namespace {

// Controls that keep what they are told and record every change in order.
class RecordingControls final : public FormControls {
 public:
  void SetEnabled(std::string_view name, bool enabled) override {
    changes.push_back(std::string(name) + (enabled ? " on" : " off"));
  }
  // The lookup inserts a default entry for an unknown name, so a control the test did not set
  // reads as unchecked, and its text as empty.
  bool Checked(std::string_view name) override { return checked[std::string(name)]; }
  std::string Text(std::string_view name) override { return texts[std::string(name)]; }
  void SetText(std::string_view name, const std::string& text) override {
    texts[std::string(name)] = text;
  }
  void AppendLine(std::string_view name, const std::string& text) override {
    lines[std::string(name)].push_back(text);
  }
  int Position(std::string_view) override { return position; }
  void SetPosition(std::string_view name, int value) override {
    // Recorded even when the value equals the current one, so a needless repeat shows up as an
    // extra entry.
    changes.push_back(std::string(name) + " " + std::to_string(value));
    position = value;
  }
  void SetBarColor(std::string_view name, Colorref color) override {
    changes.push_back(std::string(name) + " colour " + std::to_string(color));
  }
  void PumpEvents() override { ++pumps; }
  std::optional<std::string> ChooseSaveFile(const std::string& proposed) override {
    proposed_names.push_back(proposed);
    return save_path;
  }
  std::optional<std::string> ChooseOpenFile() override { return open_path; }
  // Gives the same answer as ChooseOpenFile; only the folder is recorded, which lets a test see
  // which of the two was called.
  std::optional<std::string> ChooseOpenFileIn(const std::string& folder) override {
    open_folders.push_back(folder);
    return open_path;
  }
  std::vector<std::string> open_folders;

  std::vector<std::string> changes;
  std::map<std::string, bool> checked;
  std::map<std::string, std::string> texts;
  std::map<std::string, std::vector<std::string>> lines;
  int position = 0;
  int pumps = 0;
  std::vector<std::string> proposed_names;
  std::optional<std::string> save_path;
  std::optional<std::string> open_path;
};

std::vector<std::string> StateChanges(bool busy) {
  std::vector<std::string> changes;
  for (const StateRule& rule : StateRules()) {
    // Idle is the exact opposite of busy: a rule with enabled_when_busy set expects "on" when busy
    // and "off" when idle.
    const bool enabled = busy ? rule.enabled_when_busy : !rule.enabled_when_busy;
    changes.push_back(std::string(rule.name) + (enabled ? " on" : " off"));
  }
  return changes;
}

TEST(DescribedConsole, StatesSwitchTheRuleTablesControlsInItsOrder) {
  for (bool busy : {false, true}) {
    // Fresh controls for each state, because the list would otherwise still hold the first state's
    // changes.
    RecordingControls controls;
    DescribedConsole console(controls);
    busy ? console.SetBusyState() : console.SetIdleState();
    EXPECT_EQ(controls.changes, StateChanges(busy)) << busy;
  }
}

// The bar moves only when its position changes, and never leaves 0..100.
TEST(DescribedConsole, ProgressIsClampedAndSetOnlyOnAChange) {
  RecordingControls controls;
  DescribedConsole console(controls);
  // The bar starts at 0, so the first 0 changes nothing; the second 40 repeats the first; 250
  // becomes 100, where the bar already stands; -3 becomes 0, which is a change again.
  for (int percent : {0, 40, 40, 100, 250, -3})
    console.SetProgress(percent);
  EXPECT_EQ(controls.changes,
            (std::vector<std::string>{"ProgressBar1 40", "ProgressBar1 100", "ProgressBar1 0"}));
}

TEST(DescribedConsole, InputsAreReadFromTheirControls) {
  struct Case {
    bool sram;
    bool auto_erase;
    const char* size;
    bool backup_rom;
    bool queue;
  };
  // Every flag differs between the two cases, so a getter that returns a constant fails in one of
  // them.
  for (const Case& c :
       {Case{false, true, "8192", false, true}, Case{true, false, "65536", true, false}}) {
    RecordingControls controls;
    controls.checked = {{"RadioGroup1Rom", !c.sram},
                        {"RadioGroup1Sram", c.sram},
                        {"CheckBox1", c.auto_erase},
                        {"BackupRom1", c.backup_rom},
                        {"Queue1", c.queue}};
    controls.texts["ComboBox1"] = c.size;
    controls.open_path = "/backups/x.ram";
    DescribedConsole console(controls);
    EXPECT_EQ(console.OperationType(), c.sram ? Memory::Sram : Memory::Rom);
    EXPECT_EQ(console.AutoErase(), c.auto_erase);
    EXPECT_EQ(console.DumpSizeText(), c.size);
    EXPECT_EQ(console.BackupRom(), c.backup_rom);
    EXPECT_EQ(console.ChooseBackupFile("/backups"), "/backups/x.ram");
    EXPECT_EQ(controls.open_folders, std::vector<std::string>{"/backups"});
    EXPECT_EQ(console.QueueDepth(), c.queue ? 4 : 1);
  }
}

// The title is cartridge data: it reaches the label only as displayable text.
TEST(DescribedConsole, ReportsGoToTheirControls) {
  RecordingControls controls;
  controls.save_path = "/tmp/x.vb";
  DescribedConsole console(controls);
  console.AddLogLine("Reading...");
  console.AddLogLine("");
  console.SetStatusText("Read 8192 bytes");
  // The length is given explicitly: four letters, one control byte and one byte above ASCII.
  console.ShowTitle(std::string("GAME\x01\xC9", 6));
  console.SetProgressColor(0x008000);
  console.PumpEvents();
  EXPECT_EQ(controls.lines["Memo1"], (std::vector<std::string>{"Reading...", ""}));
  EXPECT_EQ(controls.texts["StatusBar1"], "Read 8192 bytes");
  // The control byte 0x01 becomes "?", while 0xC9 becomes the two UTF-8 bytes C3 89, the Latin-1
  // letter of that code.
  EXPECT_EQ(controls.texts["Label3"], "GAME?\xC3\x89");
  // 0x008000 is 32768 in the decimal form the fake records.
  EXPECT_EQ(controls.changes, std::vector<std::string>{"ProgressBar1 colour 32768"});
  EXPECT_EQ(controls.pumps, 1);
  EXPECT_EQ(console.ChooseSaveFile("GAME.vb"), "/tmp/x.vb");
  EXPECT_EQ(controls.proposed_names, std::vector<std::string>{"GAME.vb"});
  // open_path was not set, so the dialog's lack of an answer must come through as no value.
  EXPECT_EQ(console.ChooseOpenFile(), std::nullopt);
}

}  // namespace
}  // namespace orvane::form
